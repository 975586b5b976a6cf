/// <reference types="vitest/config" />
import { defineConfig } from 'vite';
import react from '@vitejs/plugin-react';

// The backend origin is one build-time setting shared with the native build (QUORVANE_BACKEND_ORIGIN).
const backendOrigin = process.env.QUORVANE_BACKEND_ORIGIN ?? 'https://api.quorvane.com';

export default defineConfig({
  plugins: [react()],
  define: {
    'import.meta.env.QUORVANE_API_URL': JSON.stringify(backendOrigin),
  },
  build: {
    outDir: 'dist',
    emptyOutDir: true,
    // The shell's policy forbids inline scripts; the preload polyfill would be one.
    modulePreload: { polyfill: false },
    sourcemap: false,
  },
  test: {
    environment: 'jsdom',
    include: ['src/**/*.test.{ts,tsx}'],
  },
});
