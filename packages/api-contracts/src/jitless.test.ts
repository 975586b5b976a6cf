/**
 * The desktop client's content security policy refuses `new Function`, and the webview reports even
 * a refused attempt. This file traps the global `Function` before the package (and zod with it)
 * is first loaded in this worker, then checks that building and using the schemas never reaches it.
 */
import { spawnSync } from 'node:child_process';
import { afterAll, describe, expect, it } from 'vitest';

const TRAP = `
const attempts = [];
const RealFunction = globalThis.Function;
globalThis.Function = new Proxy(RealFunction, {
  construct(_target, args) { attempts.push(args.join(',')); throw new EvalError('refused by policy'); },
  apply(_target, _this, args) { attempts.push(args.join(',')); throw new EvalError('refused by policy'); },
});
`;

const attempts: string[] = [];
const RealFunction = globalThis.Function;
globalThis.Function = new Proxy(RealFunction, {
  construct(_target, args: unknown[]) {
    attempts.push(args.join(','));
    throw new EvalError('refused by policy');
  },
  apply(_target, _this, args: unknown[]) {
    attempts.push(args.join(','));
    throw new EvalError('refused by policy');
  },
});
const contracts = await import('./index.js');

afterAll(() => {
  globalThis.Function = RealFunction;
});

describe('under a policy without eval', () => {
  it('builds and runs object schemas without trying to compile code', () => {
    const user = {
      id: 'u1',
      email: 'a@b.co',
      name: null,
      picture: null,
      isAdmin: false,
      turboMode: false,
      hasPassword: true,
      createdAt: 'now',
    };
    for (let i = 0; i < 3; i++) expect(contracts.UserSchema.parse(user)).toEqual(user);
    expect(contracts.LoginSchema.safeParse({ email: 'A@B.CO', password: 'x' }).success).toBe(true);
    expect(attempts).toEqual([]);
  });

  it('would notice zod compiling code when jitless mode is off', () => {
    const script = `${TRAP}
const { z } = await import('zod');
z.object({ a: z.string() }).parse({ a: 'x' });
console.log(attempts.length);`;
    const run = spawnSync(process.execPath, ['--input-type=module', '-e', script], {
      cwd: new URL('.', import.meta.url),
      encoding: 'utf8',
    });
    expect(run.stderr).toBe('');
    expect(Number(run.stdout.trim())).toBeGreaterThan(0);
  });
});
