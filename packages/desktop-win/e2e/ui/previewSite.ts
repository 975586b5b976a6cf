/**
 * Builds a preview page the way the client is built (production React, the client's public files,
 * its style pipeline, no preload polyfill), with the stand-in shell as a classic script among the
 * public files so the page loads it by URL before its modules.
 */
import { cp } from 'node:fs/promises';
import { join } from 'node:path';
import { fileURLToPath } from 'node:url';
import tailwindcss from '@tailwindcss/vite';
import react from '@vitejs/plugin-react';
import { build } from 'vite';

const STUB_ENTRY = fileURLToPath(new URL('./page/shellStub.ts', import.meta.url));
const CLIENT_PUBLIC_DIR = fileURLToPath(new URL('../../public/', import.meta.url));

/** Vite takes the build's mode from NODE_ENV, which Vitest sets to `test`; the client ships production React. */
async function asProduction<T>(run: () => Promise<T>): Promise<T> {
  const before = process.env.NODE_ENV;
  process.env.NODE_ENV = 'production';
  try {
    return await run();
  } finally {
    if (before === undefined) delete process.env.NODE_ENV;
    else process.env.NODE_ENV = before;
  }
}

/** Builds the page in `pageDir` into `workDir` and answers the folder to serve. */
export async function buildPreview(pageDir: string, workDir: string): Promise<string> {
  const publicDir = join(workDir, 'public');
  const siteDir = join(workDir, 'site');
  await cp(CLIENT_PUBLIC_DIR, publicDir, { recursive: true });
  await build({
    configFile: false,
    publicDir: false,
    logLevel: 'warn',
    build: {
      outDir: publicDir,
      emptyOutDir: false,
      minify: false,
      target: 'es2022',
      lib: { entry: STUB_ENTRY, formats: ['iife'], name: 'quorvaneShellStub', fileName: () => 'shellStub.js' },
    },
  });
  await asProduction(() =>
    build({
      configFile: false,
      root: pageDir,
      publicDir,
      plugins: [react(), tailwindcss()],
      logLevel: 'warn',
      build: { outDir: siteDir, emptyOutDir: true, modulePreload: { polyfill: false } },
    }),
  );
  return siteDir;
}
