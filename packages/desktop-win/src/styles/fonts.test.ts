// @vitest-environment node
import { readFileSync } from 'node:fs';
import { createRequire } from 'node:module';
import { describe, expect, it } from 'vitest';

const publicFont = new URL('../../public/fonts/roboto-medium-latin.woff2', import.meta.url);

describe('embedded Roboto face', () => {
  it('is the latin 500 WOFF2 that @fontsource/roboto ships', () => {
    const require = createRequire(import.meta.url);
    const packaged = require.resolve('@fontsource/roboto/files/roboto-latin-500-normal.woff2');
    expect(readFileSync(publicFont).equals(readFileSync(packaged))).toBe(true);
  });
});
