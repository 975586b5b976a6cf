import { fileURLToPath } from 'node:url';
import { defineConfig } from 'vitest/config';

export default defineConfig({
  resolve: {
    // The contracts are read from their source, as in tsconfig.json.
    alias: {
      '@quorvane/api-contracts': fileURLToPath(new URL('../api-contracts/src/index.ts', import.meta.url)),
    },
  },
  test: {
    environment: 'node',
    include: ['test/**/*.test.ts'],
    // Every file starts its own servers on ports the system picks, so files may run in parallel.
    // A bound that only ends a failed test: a loaded two-core machine is many times slower than a quiet one.
    testTimeout: 120_000,
    // expect.poll's default second is as much too short there.
    expect: { poll: { timeout: 60_000 } },
  },
});
