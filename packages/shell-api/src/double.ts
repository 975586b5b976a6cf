/**
 * An in-memory shell for unit tests: commands answer from registered handlers, events are emitted
 * by the test. Every call is recorded so a test can assert what the client asked for.
 */
import { DEEP_LINK_EVENT } from './deepLink';
import { KEPT_CAPTURE_LIMITS, type KeptCapturePart, type KeptCaptureTexts } from './keptCapture';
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
  /**
   * Plays the shell's kept capture: `save_kept_capture`, `load_kept_capture` and
   * `clear_kept_capture` keep the texts in the returned object (the live store), with the shell's
   * limits and error texts.
   */
  simulateKeptCapture(initial?: Partial<KeptCaptureTexts>): KeptCaptureTexts;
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
    simulateKeptCapture(initial = {}) {
      const kept: KeptCaptureTexts = { state: null, audio: null, ...initial };
      const partOf = (value: unknown, cmd: string): KeptCapturePart => {
        if (value === 'state' || value === 'audio') return value;
        throw `invalid argument \`part\` of command \`${cmd}\`: expected "state" or "audio"`;
      };
      handlers.set('save_kept_capture', ({ part, text }) => {
        const which = partOf(part, 'save_kept_capture');
        if (typeof text !== 'string') throw 'invalid argument `text` of command `save_kept_capture`: expected text';
        const length = keptCharacters(text);
        const limit = KEPT_CAPTURE_LIMITS[which];
        if (length > limit) throw `The kept capture's ${which} is too large: ${length} characters, at most ${limit}`;
        kept[which] = text;
      });
      handlers.set('load_kept_capture', () => ({ ...kept }));
      handlers.set('clear_kept_capture', ({ part }) => {
        if (part === undefined || part === null) {
          kept.state = null;
          kept.audio = null;
        } else kept[partOf(part, 'clear_kept_capture')] = null;
      });
      return kept;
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

/** Characters as the shell counts them: code points (a surrogate pair is one). */
function keptCharacters(text: string): number {
  let count = text.length;
  for (let at = 0; at < text.length; at++) {
    const unit = text.charCodeAt(at);
    if (unit >= 0xdc00 && unit <= 0xdfff && at > 0) {
      const before = text.charCodeAt(at - 1);
      if (before >= 0xd800 && before <= 0xdbff) count--;
    }
  }
  return count;
}
