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
    testTimeout: 60_000,
    hookTimeout: 120_000,
  },
});
