/**
 * Runs in the page before the client: defines `window.__QUORVANE__` (the shell's script interface)
 * on top of the in-memory shell double, answers the shell's commands as the native shell would,
 * and exposes `window.__QUORVANE_TEST__` so tests can emit shell events and change answers.
 * The session store survives reloads of the tab, as the native store survives restarts.
 */
import { createShellDouble } from '@quorvane/shell-api/double';
import type { InvokeArgs, ShellEvent, ShellGlobal } from '@quorvane/shell-api';

export interface ShellDoubleOptions {
  /** The stored session text at first load (the native store's content); null for none. */
  session: string | null;
  /** The name of the function the test exposed to receive every call. */
  recorder: string;
}

export interface ShellTestApi {
  emit(event: string, payload: unknown): void;
  /** Hands links to the page as `deep-link://new-url`, `times` over (the shell may repeat one). */
  deliverDeepLinks(urls: string[], times?: number): void;
  /** The link list `plugin:deep-link|get_current` answers: the link the program was started with. */
  setStartDeepLinks(urls: string[] | null): void;
  /** Makes `cmd` answer `value` from now on. */
  setResult(cmd: string, value: unknown): void;
  /** Makes `cmd` fail with the error text from now on. */
  setError(cmd: string, message: string): void;
  session(): string | null;
  /** What the shell keeps of the capture road now. */
  keptCapture(): { state: string | null; audio: string | null };
  listenedEvents(): string[];
  calls(): Array<{ cmd: string; args: InvokeArgs }>;
}

declare global {
  interface Window {
    __QUORVANE_TEST__?: ShellTestApi;
  }
}

const SESSION_KEY = '__quorvane_shell_session__';
/** The shell's kept capture, kept as the session is: across reloads of the tab. */
const KEPT_KEY = '__quorvane_shell_kept_capture__';
/** What the capability grants window `main` and the client calls; each answers null here. */
const NULL_COMMANDS = [
  'switch_to_mini_hud',
  'switch_to_full_app',
  'open_oauth_in_browser',
  'plugin:window|start_dragging',
  'plugin:window|close',
  'plugin:window|minimize',
  'plugin:window|maximize',
  'plugin:window|set_size',
  'plugin:window|set_position',
  'plugin:window|set_always_on_top',
  'plugin:window|set_skip_taskbar',
  'plugin:window|set_resizable',
  'plugin:window|center',
  'plugin:window|set_decorations',
  'plugin:window|show',
  'plugin:window|set_focus',
  'plugin:event|emit',
  'plugin:event|emit_to',
  'plugin:deep-link|get_current',
  'plugin:notification|request_permission',
  'plugin:notification|notify',
  'plugin:shell|open',
  'plugin:opener|open_url',
  'plugin:updater|check',
  'plugin:updater|download_and_install',
  'plugin:process|restart',
];

export function install(options: ShellDoubleOptions): void {
  // The shell injects its interface into the top frame only.
  if (window.top !== window) return;
  const double = createShellDouble();
  const record = (window as unknown as Record<string, unknown>)[options.recorder] as
    ((call: { cmd: string; args: InvokeArgs }) => void) | undefined;

  if (sessionStorage.getItem(SESSION_KEY) === null && options.session !== null) {
    sessionStorage.setItem(SESSION_KEY, options.session);
  }
  const windows = new Set(['main']);

  double.handle('save_auth_token', (args) => {
    if (typeof args.token !== 'string') throw 'Failed to save auth token: missing token';
    sessionStorage.setItem(SESSION_KEY, args.token);
  });
  double.handle('load_auth_token', () => sessionStorage.getItem(SESSION_KEY));
  double.handle('clear_auth_token', () => sessionStorage.removeItem(SESSION_KEY));
  const storedKept = sessionStorage.getItem(KEPT_KEY);
  const kept = double.simulateKeptCapture(storedKept === null ? {} : JSON.parse(storedKept));
  const keepKept = () => sessionStorage.setItem(KEPT_KEY, JSON.stringify(kept));
  double.handle('open_oauth_window', () => void windows.add('oauth'));
  double.handle('close_oauth_window', () => void windows.delete('oauth'));
  double.handle('plugin:window|get_all_windows', () => [...windows]);
  double.handle('plugin:notification|is_permission_granted', () => true);
  for (const cmd of NULL_COMMANDS) double.handle(cmd, () => null);

  const callbacks = new Map<number, (payload: unknown) => void>();
  const unlisteners = new Map<number, () => void>();
  let nextId = 1;

  const shell: ShellGlobal = {
    async invoke(cmd, args = {}) {
      record?.({ cmd, args });
      if (cmd === 'plugin:event|listen') {
        const handlerId = args.handler as number;
        const eventId = nextId++;
        const unlisten = await double.listen(String(args.event), (event: ShellEvent<unknown>) =>
          callbacks.get(handlerId)?.(event),
        );
        unlisteners.set(eventId, unlisten);
        return eventId;
      }
      if (cmd === 'plugin:event|unlisten') {
        unlisteners.get(args.eventId as number)?.();
        unlisteners.delete(args.eventId as number);
        return null;
      }
      const answer = await double.invoke(cmd, args);
      if (cmd === 'save_kept_capture' || cmd === 'clear_kept_capture') keepKept();
      return answer;
    },
    transformCallback(callback, once = false) {
      const id = nextId++;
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
  window.__QUORVANE_TEST__ = {
    emit: (event, payload) => double.emit(event, payload),
    deliverDeepLinks: (urls, times) => double.deliverDeepLinks(urls, times),
    setStartDeepLinks: (urls) => double.setStartDeepLinks(urls),
    setResult: (cmd, value) => double.handle(cmd, () => value),
    setError: (cmd, message) =>
      double.handle(cmd, () => {
        throw message;
      }),
    session: () => sessionStorage.getItem(SESSION_KEY),
    keptCapture: () => ({ ...kept }),
    listenedEvents: () => double.listenedEvents(),
    calls: () => [...double.calls],
  };
}
