/** A shell double whose session and kept-capture commands keep their texts in memory, for tests. */
import type { KeptCaptureTexts } from '@quorvane/shell-api';
import { createShellDouble, type ShellDouble } from '@quorvane/shell-api/double';

type SessionCommand = 'load_auth_token' | 'save_auth_token' | 'clear_auth_token';

/** One session command held back, as a slow native store holds it. */
export interface HeldCommand {
  /** Settles when the command has been called (and is waiting). */
  reached: Promise<void>;
  /** Lets it run. */
  release(): void;
}

export interface SessionStoreDouble {
  shell: ShellDouble;
  /** What the native store holds now; null when nothing is stored. */
  readonly text: string | null;
  /** What the shell keeps of the capture road (live). */
  readonly kept: KeptCaptureTexts;
  /** Holds the next call of `cmd` until released; it then does what it was asked. */
  hold(cmd: SessionCommand): HeldCommand;
  /** Removes the double from behind `invoke`. */
  restore(): void;
}

export function installSessionStore(initial: string | null = null): SessionStoreDouble {
  const shell = createShellDouble();
  let text = initial;
  const held = new Map<SessionCommand, Array<{ arrive: () => void; gate: Promise<void> }>>();

  const handle = (cmd: SessionCommand, run: (args: Record<string, unknown>) => unknown) => {
    shell.handle(cmd, async (args) => {
      const waiting = held.get(cmd)?.shift();
      if (waiting) {
        waiting.arrive();
        await waiting.gate;
      }
      return run(args);
    });
  };
  handle('load_auth_token', () => text);
  handle('save_auth_token', (args) => {
    text = String(args.token);
  });
  handle('clear_auth_token', () => {
    text = null;
  });
  const kept = shell.simulateKeptCapture();
  const restore = shell.install();
  return {
    shell,
    kept,
    get text() {
      return text;
    },
    hold(cmd) {
      let arrive = () => undefined as void;
      let release = () => undefined as void;
      const reached = new Promise<void>((resolve) => (arrive = resolve));
      const gate = new Promise<void>((resolve) => (release = resolve));
      held.set(cmd, [...(held.get(cmd) ?? []), { arrive, gate }]);
      return { reached, release };
    },
    restore,
  };
}

/** The stored form of a token pair. */
export function storedPair(accessToken: string, refreshToken: string): string {
  return JSON.stringify({ accessToken, refreshToken });
}
