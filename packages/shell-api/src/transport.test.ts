import { afterEach, describe, expect, it, vi } from 'vitest';
import { invoke, listen, setShellTransport, type ShellGlobal } from './transport';
import { createShellDouble } from './double';

function fakeGlobal(
  answer: (cmd: string, args: unknown) => unknown,
): ShellGlobal & { callbacks: Map<number, (p: unknown) => void> } {
  const callbacks = new Map<number, (p: unknown) => void>();
  let next = 1;
  return {
    callbacks,
    invoke: vi.fn(async (cmd: string, args?: Record<string, unknown>) => answer(cmd, args)),
    transformCallback: (callback) => {
      const id = next++;
      callbacks.set(id, callback);
      return id;
    },
    unregisterCallback: (id) => void callbacks.delete(id),
  };
}

describe('the shell global transport', () => {
  afterEach(() => {
    setShellTransport(null);
    delete (globalThis as { window?: unknown }).window;
  });

  it('registers a callback, asks the shell to listen, and undoes both on unlisten', async () => {
    const shell = fakeGlobal((cmd) => (cmd === 'plugin:event|listen' ? 7 : null));
    (globalThis as { window?: unknown }).window = { __QUORVANE__: shell };
    const seen: unknown[] = [];

    const unlisten = await listen('quorvane://global-capture', (event) => seen.push(event.payload));
    expect(shell.invoke).toHaveBeenCalledWith('plugin:event|listen', {
      event: 'quorvane://global-capture',
      target: { kind: 'Any' },
      handler: 1,
    });
    shell.callbacks.get(1)?.({ event: 'quorvane://global-capture', id: 7, payload: null });
    expect(seen).toEqual([null]);

    unlisten();
    expect(shell.callbacks.size).toBe(0);
    expect(shell.invoke).toHaveBeenLastCalledWith('plugin:event|unlisten', {
      event: 'quorvane://global-capture',
      eventId: 7,
    });
  });

  it('drops the callback when the shell refuses to listen', async () => {
    const shell = fakeGlobal(() => {
      throw 'Command plugin:event|listen not allowed by ACL';
    });
    (globalThis as { window?: unknown }).window = { __QUORVANE__: shell };
    await expect(listen('x', () => undefined)).rejects.toBe('Command plugin:event|listen not allowed by ACL');
    expect(shell.callbacks.size).toBe(0);
  });

  it('fails clearly outside the shell', async () => {
    expect(() => invoke('load_auth_token')).toThrow('The Quorvane shell is not available in this page');
  });
});

describe('the in-memory double', () => {
  it('answers registered commands, rejects others with the shell text, and records every call', async () => {
    const shell = createShellDouble();
    const restore = shell.install();
    shell.handle('load_auth_token', () => 'stored');
    await expect(invoke('load_auth_token')).resolves.toBe('stored');
    await expect(invoke('save_auth_token', { token: 't' })).rejects.toBe('Command save_auth_token not found');
    expect(shell.calls).toEqual([
      { cmd: 'load_auth_token', args: {} },
      { cmd: 'save_auth_token', args: { token: 't' } },
    ]);
    restore();
  });

  it('delivers an emitted event to the listeners of that event until they unlisten', async () => {
    const shell = createShellDouble();
    const restore = shell.install();
    const seen: unknown[] = [];
    const unlisten = await listen('a', (event) => seen.push(event.payload));
    await listen('b', () => seen.push('wrong'));
    shell.emit('a', 1);
    unlisten();
    shell.emit('a', 2);
    expect(seen).toEqual([1]);
    expect(shell.listenedEvents()).toEqual(['b']);
    restore();
  });
});
