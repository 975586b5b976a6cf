/**
 * The page script that stands in for the native shell: `page/shellGlobal.ts` bundled once into a
 * self-contained script (it brings the shell-api double with it), then called with the options of
 * each page.
 */
import { fileURLToPath } from 'node:url';
import { build } from 'vite';
import type { ShellDoubleOptions } from '../page/shellGlobal.js';

const ENTRY = fileURLToPath(new URL('../page/shellGlobal.ts', import.meta.url));
const GLOBAL_NAME = '__quorvaneShellDouble';

let bundled: Promise<string> | undefined;

async function bundle(): Promise<string> {
  const result = await build({
    configFile: false,
    logLevel: 'silent',
    build: {
      write: false,
      minify: false,
      target: 'es2022',
      lib: { entry: ENTRY, formats: ['iife'], name: GLOBAL_NAME },
    },
  });
  const outputs = Array.isArray(result) ? result : [result];
  const chunk = outputs
    .flatMap((output) => ('output' in output ? output.output : []))
    .find((file) => file.type === 'chunk');
  if (!chunk) throw new Error('bundling the shell double produced no script');
  return chunk.code;
}

export async function shellDoubleScript(options: ShellDoubleOptions): Promise<string> {
  bundled ??= bundle();
  return `${await bundled}\n${GLOBAL_NAME}.install(${JSON.stringify(options)});`;
}
