import { createShellDouble, type ShellDouble } from '@quorvane/shell-api/double';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { storedPair } from '../lib/testing/sessionStore';
import { openAccountPortal } from './portal';
import { useScriptedBackend } from './testing/scriptedBackend';

const ROOT = 'https://app.quorvane.com/';

describe('openAccountPortal', () => {
  const backend = useScriptedBackend();
  let shell: ShellDouble;
  let uninstall: () => void;
  let errors: ReturnType<typeof vi.spyOn>;

  beforeEach(() => {
    shell = createShellDouble();
    shell.handle('load_auth_token', () => storedPair('access-1', 'refresh-1'));
    shell.handle('plugin:shell|open', () => null);
    uninstall = shell.install();
    errors = vi.spyOn(console, 'error').mockImplementation(() => undefined);
  });
  afterEach(() => {
    uninstall();
    vi.restoreAllMocks();
  });

  const opened = () => shell.calls.filter((call) => call.cmd === 'plugin:shell|open').map((call) => call.args.path);

  it('opens the portal signed in, with the one-time key URL-encoded', async () => {
    backend.answer('POST', '/auth/portal-key', { json: { success: true, authKey: 'k+/=&1' } });

    await openAccountPortal();

    expect(opened()).toEqual(['https://app.quorvane.com/portal?authKey=k%2B%2F%3D%261']);
    expect(backend.requestsTo('POST', '/auth/portal-key')[0]?.headers.authorization).toBe('Bearer access-1');
    expect(errors).not.toHaveBeenCalled();
  });

  it.each([
    ['an answer without a key', { json: { success: true } }],
    ['an empty key', { json: { success: true, authKey: '' } }],
    ['a server error', { status: 500, json: { error: 'boom' } }],
  ])('opens the portal root after %s', async (_name, reply) => {
    backend.answer('POST', '/auth/portal-key', reply);

    await openAccountPortal();

    expect(opened()).toEqual([ROOT]);
    expect(errors).toHaveBeenCalledWith('[Portal] Failed to get auth key:', expect.any(String));
  });

  it('opens the root when the signed-in address is refused, and never throws when that fails too', async () => {
    backend.answer('POST', '/auth/portal-key', { json: { success: true, authKey: 'key-1' } });
    shell.handle('plugin:shell|open', () => {
      throw 'Command plugin:shell|open not allowed by ACL';
    });

    await expect(openAccountPortal()).resolves.toBeUndefined();
    expect(opened()).toEqual(['https://app.quorvane.com/portal?authKey=key-1', ROOT]);
  });
});
