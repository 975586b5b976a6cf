/**
 * An in-memory shell for unit tests: commands answer from registered handlers, events are emitted
 * by the test. Every call is recorded so a test can assert what the client asked for.
 */
import { DEEP_LINK_EVENT } from './deepLink';
import { OAUTH_DEEP_LINK_EVENT, OAUTH_WINDOW_LABEL } from './oauth';
import { setShellTransport, type InvokeArgs, type ShellEvent, type ShellTransport } from './transport';

export type CommandHandler = (args: InvokeArgs) => unknown;

/** A call the double keeps waiting until the test settles it. */
export interface HeldCall {
  args: InvokeArgs;
  answer(value?: unknown): void;
  refuse(error: unknown): void;
}

export interface ShellDouble extends ShellTransport {
  /** Every invoke, in order. */
  readonly calls: Array<{ cmd: string; args: InvokeArgs }>;
  /** Answers `cmd` with the handler's value; a thrown value (or rejected promise) fails the call. */
  handle(cmd: string, handler: CommandHandler): void;
  /**
   * Makes every later call of `cmd` wait until the test answers or refuses it, as a slow native
   * command would; the returned list gains one entry per call, in order.
   */
  hold(cmd: string): HeldCall[];
  /** Delivers `payload` to every listener of `event`. */
  emit(event: string, payload: unknown): void;
  /**
   * Plays the shell's window list: `plugin:window|get_all_windows` answers the open labels,
   * `open_oauth_window` opens `oauth` and `close_oauth_window` closes it. The returned set is the
   * live list; a test deletes `oauth` from it when the user closes that window.
   */
  simulateWindows(initial?: readonly string[]): Set<string>;
  /** Delivers a deep link as the shell does, as the `oauth://deep-link` event, `times` times over. */
  deliverDeepLink(link: string, times?: number): void;
  /** The events that currently have listeners. */
  listenedEvents(): string[];
  /**
   * Hands `urls` to the page as the deep-link plugin does for a link given to the running program
   * (`deep-link://new-url`); `times` repeats the delivery, as the shell may deliver one link more
   * than once.
   */
  deliverDeepLinks(urls: string[], times?: number): void;
  /** Makes `plugin:deep-link|get_current` answer `urls`: the link the program was started with. */
  setStartDeepLinks(urls: string[] | null): void;
  /** Puts this double behind `invoke`/`listen`; returns a function that restores the previous state. */
  install(): () => void;
}

export function createShellDouble(): ShellDouble {
  const handlers = new Map<string, CommandHandler>();
  const listeners = new Map<number, { event: string; handler: (event: ShellEvent<unknown>) => void }>();
  const calls: Array<{ cmd: string; args: InvokeArgs }> = [];
  let nextId = 1;

  const double: ShellDouble = {
    calls,
    handle(cmd, handler) {
      handlers.set(cmd, handler);
    },
    hold(cmd) {
      const held: HeldCall[] = [];
      handlers.set(
        cmd,
        (args) =>
          new Promise((resolve, reject) => {
            held.push({ args, answer: (value = null) => resolve(value), refuse: reject });
          }),
      );
      return held;
    },
    async invoke(cmd, args = {}) {
      calls.push({ cmd, args });
      const handler = handlers.get(cmd);
      if (!handler) throw `Command ${cmd} not found`;
      return (await handler(args)) ?? null;
    },
    async listen(event, handler) {
      const id = nextId++;
      listeners.set(id, { event, handler });
      return () => {
        listeners.delete(id);
      };
    },
    emit(event, payload) {
      for (const [id, listener] of [...listeners]) {
        if (listener.event === event) listener.handler({ event, id, payload });
      }
    },
    simulateWindows(initial = ['main']) {
      const open = new Set(initial);
      handlers.set('plugin:window|get_all_windows', () => [...open]);
      handlers.set('open_oauth_window', () => void open.add(OAUTH_WINDOW_LABEL));
      handlers.set('close_oauth_window', () => void open.delete(OAUTH_WINDOW_LABEL));
      return open;
    },
    deliverDeepLink(link, times = 1) {
      for (let i = 0; i < times; i++) double.emit(OAUTH_DEEP_LINK_EVENT, link);
    },
    deliverDeepLinks(urls, times = 1) {
      for (let delivery = 0; delivery < times; delivery++) double.emit(DEEP_LINK_EVENT, urls);
    },
    setStartDeepLinks(urls) {
      handlers.set('plugin:deep-link|get_current', () => urls);
    },
    listenedEvents() {
      return [...new Set([...listeners.values()].map((l) => l.event))];
    },
    install() {
      setShellTransport(double);
      return () => setShellTransport(null);
    },
  };
  return double;
}
