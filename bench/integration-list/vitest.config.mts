/// <reference types="vitest/config" />
// Loaded by vitest from the desktop-win package (bench/integration-list.sh).
import { fileURLToPath } from 'node:url';
import { defineConfig } from 'vite';

export default defineConfig({
  root: fileURLToPath(new URL('.', import.meta.url)),
  test: {
    environment: 'jsdom',
    benchmark: { include: ['*.bench.tsx'] },
  },
});
