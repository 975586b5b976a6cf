/**
 * Stands in for the interface the shell injects before any page script: `window.__QUORVANE__`, whose
 * commands all succeed with null and are kept in order for the test. It is served as its own classic
 * script file because the policy admits no inline script.
 */
import type { ShellGlobal } from '@quorvane/shell-api';
import type { ShellCall } from './preview';

const calls: ShellCall[] = [];
const callbacks = new Map<number, (payload: unknown) => void>();
let nextCallbackId = 1;

const shell: ShellGlobal = {
  invoke(cmd, args = {}) {
    calls.push({ cmd, args });
    return Promise.resolve(null);
  },
  transformCallback(callback, once = false) {
    const id = nextCallbackId++;
    callbacks.set(id, (payload) => {
      if (once) callbacks.delete(id);
      callback(payload);
    });
    return id;
  },
  unregisterCallback(id) {
    callbacks.delete(id);
  },
};

window.__QUORVANE__ = shell;
window.__quorvaneShellCalls = calls;
