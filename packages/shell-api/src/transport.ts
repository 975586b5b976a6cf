/**
 * Command calls and shell events, over the shell's injected global or a replacement transport.
 *
 * In the program the shell injects `window.__QUORVANE__` into the top frame of its pages before any
 * page script runs. Tests install an in-memory transport instead (see `./double`).
 */

export type InvokeArgs = Record<string, unknown>;
export type UnlistenFn = () => void;

export interface ShellEvent<T> {
  event: string;
  /** The listener registration this delivery belongs to. */
  id: number;
  payload: T;
}

/** What any transport (the injected global or a test double) must provide. */
export interface ShellTransport {
  invoke(cmd: string, args?: InvokeArgs): Promise<unknown>;
  listen(event: string, handler: (event: ShellEvent<unknown>) => void): Promise<UnlistenFn>;
}

/** The global the shell's page script defines. */
export interface ShellGlobal {
  invoke(cmd: string, args?: InvokeArgs): Promise<unknown>;
  /** Keeps `callback` under a numeric id the native side can address; `once` drops it after one call. */
  transformCallback(callback: (payload: unknown) => void, once?: boolean): number;
  unregisterCallback(id: number): void;
}

declare global {
  interface Window {
    __QUORVANE__?: ShellGlobal;
  }
}

let override: ShellTransport | null = null;

/** Replaces the transport (tests); `null` goes back to the shell's global. */
export function setShellTransport(transport: ShellTransport | null): void {
  override = transport;
}

function shellGlobal(): ShellGlobal {
  const global = typeof window === 'undefined' ? undefined : window.__QUORVANE__;
  if (!global) throw new Error('The Quorvane shell is not available in this page');
  return global;
}

const globalTransport: ShellTransport = {
  invoke: (cmd, args) => shellGlobal().invoke(cmd, args ?? {}),
  async listen(event, handler) {
    const shell = shellGlobal();
    const handlerId = shell.transformCallback((raw) => handler(raw as ShellEvent<unknown>));
    let eventId: number;
    try {
      eventId = (await shell.invoke('plugin:event|listen', {
        event,
        target: { kind: 'Any' },
        handler: handlerId,
      })) as number;
    } catch (error) {
      shell.unregisterCallback(handlerId);
      throw error;
    }
    return () => {
      shell.unregisterCallback(handlerId);
      void shell.invoke('plugin:event|unlisten', { event, eventId }).catch(() => undefined);
    };
  },
};

function transport(): ShellTransport {
  return override ?? globalTransport;
}

/** Calls a native command; resolves with its JSON value, rejects with its error text. */
export function invoke<T = unknown>(cmd: string, args?: InvokeArgs): Promise<T> {
  return transport().invoke(cmd, args) as Promise<T>;
}

/** Listens to a shell event until the returned function is called. */
export function listen<T = unknown>(event: string, handler: (event: ShellEvent<T>) => void): Promise<UnlistenFn> {
  return transport().listen(event, handler as (event: ShellEvent<unknown>) => void);
}
