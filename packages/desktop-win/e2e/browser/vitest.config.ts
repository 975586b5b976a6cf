/// <reference types="vitest/config" />
import { fileURLToPath } from 'node:url';
import { defineConfig } from 'vite';

export default defineConfig({
  root: fileURLToPath(new URL('.', import.meta.url)),
  resolve: {
    // The stand-in backend validates with the contracts' source, as its own tests do.
    alias: {
      '@quorvane/api-contracts': fileURLToPath(new URL('../../../api-contracts/src/index.ts', import.meta.url)),
    },
  },
  test: {
    environment: 'node',
    include: ['**/*.test.ts'],
    // Every file starts the stand-in on the fixed port the e2e build calls, so files run one by one.
    fileParallelism: false,
    // Bounds that only end a failed test: a loaded two-core machine is many times slower than a quiet one.
    testTimeout: 180_000,
    hookTimeout: 120_000,
    // expect.poll gives up after 1 s by default.
    expect: { poll: { timeout: 60_000 } },
  },
});
