/// <reference types="vitest/config" />
import { fileURLToPath } from 'node:url';
import { defineConfig } from 'vite';

export default defineConfig({
  root: fileURLToPath(new URL('.', import.meta.url)),
  test: {
    environment: 'node',
    include: ['*.test.ts'],
    // Bounds that only end a failed test: a loaded two-core machine is many times slower than a quiet one.
    testTimeout: 180_000,
    hookTimeout: 120_000,
    // expect.poll gives up after 1 s by default; the live levels rise and rest frame by frame.
    expect: { poll: { timeout: 60_000 } },
  },
});
