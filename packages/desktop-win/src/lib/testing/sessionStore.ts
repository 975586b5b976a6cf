/** A shell double whose session commands keep the stored text in memory, for tests. */
import { createShellDouble, type ShellDouble } from '@quorvane/shell-api/double';

export interface SessionStoreDouble {
  shell: ShellDouble;
  /** What the native store holds now; null when nothing is stored. */
  readonly text: string | null;
  /** Removes the double from behind `invoke`. */
  restore(): void;
}

export function installSessionStore(initial: string | null = null): SessionStoreDouble {
  const shell = createShellDouble();
  let text = initial;
  shell.handle('load_auth_token', () => text);
  shell.handle('save_auth_token', (args) => {
    text = String(args.token);
  });
  shell.handle('clear_auth_token', () => {
    text = null;
  });
  const restore = shell.install();
  return {
    shell,
    get text() {
      return text;
    },
    restore,
  };
}

/** The stored form of a token pair. */
export function storedPair(accessToken: string, refreshToken: string): string {
  return JSON.stringify({ accessToken, refreshToken });
}
