/// <reference types="vitest/config" />
import { defineConfig } from 'vite';
import react from '@vitejs/plugin-react';
import tailwindcss from '@tailwindcss/vite';
import { thirdPartyLicenses } from './vite/third-party-licenses.ts';

// The backend origin is one build-time setting shared with the native build (QUORVANE_BACKEND_ORIGIN).
const backendOrigin = process.env.QUORVANE_BACKEND_ORIGIN ?? 'https://api.quorvane.com';

// Crash reporting stays off unless QUORVANE_SENTRY_DSN names a reporting endpoint. The native build
// must then admit that endpoint's origin in connect-src (its QUORVANE_CRASH_REPORT_ORIGIN).
const crashReportingSettings = [
  'QUORVANE_SENTRY_DSN',
  'QUORVANE_SENTRY_ENVIRONMENT',
  'QUORVANE_SENTRY_RELEASE',
  'QUORVANE_SENTRY_TRACES_SAMPLE_RATE',
].map((name): [string, string] => [`import.meta.env.${name}`, JSON.stringify(process.env[name] ?? '')]);

// The e2e build (QUORVANE_E2E_PROBES=1) also carries the probe pages that the native end-to-end
// tests and benchmarks open inside the program; other builds hold only the client.
const probeInputs =
  process.env.QUORVANE_E2E_PROBES === '1'
    ? {
        rolldownOptions: {
          input: {
            main: 'index.html',
            recorderProbe: 'e2e/recorder/page/index.html',
            reviewProbe: 'e2e/browser/reviewPage/index.html',
            orbBench: 'e2e/orb/page/index.html',
          },
        },
      }
    : {};

export default defineConfig({
  plugins: [react(), tailwindcss(), thirdPartyLicenses()],
  define: {
    'import.meta.env.QUORVANE_API_URL': JSON.stringify(backendOrigin),
    ...Object.fromEntries(crashReportingSettings),
  },
  build: {
    outDir: 'dist',
    emptyOutDir: true,
    // The shell's policy forbids inline scripts; the preload polyfill would be one.
    modulePreload: { polyfill: false },
    sourcemap: false,
    ...probeInputs,
  },
  test: {
    environment: 'jsdom',
    include: ['src/**/*.test.{ts,tsx}'],
    setupFiles: ['src/testSetup.ts'],
    // The suite also runs on loaded two-core machines, where a screen's first render alone can take
    // seconds; each test's own waits follow states, these only bound a test that never gets there.
    testTimeout: 30_000,
  },
});
