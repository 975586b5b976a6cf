/** The set-up the sign-in card's test files share: a session store double and a quiet, recorded console. */
import { cleanup } from '@testing-library/react';
import { afterEach, beforeEach, vi, type MockInstance } from 'vitest';
import { installSessionStore, type SessionStoreDouble } from '../../lib/testing/sessionStore';

type ConsoleSpy = MockInstance<(...args: unknown[]) => void>;

export interface AuthCardSetup {
  readonly store: SessionStoreDouble;
  readonly console: { log: ConsoleSpy; warn: ConsoleSpy; error: ConsoleSpy };
  /** Everything logged so far, one argument per line, for checking that no secret was logged. */
  consoleText(): string;
}

/**
 * Installs a fresh store before each test, answering `windowCommands` with nothing, and removes it
 * after; `fakeTimers` runs each test on Vitest's fake clock.
 */
export function useAuthCardSetup({
  windowCommands = [],
  fakeTimers = false,
}: { windowCommands?: readonly string[]; fakeTimers?: boolean } = {}): AuthCardSetup {
  let store: SessionStoreDouble | undefined;
  let spies: AuthCardSetup['console'] | undefined;
  const silence = (level: 'log' | 'warn' | 'error') =>
    vi.spyOn(console, level).mockImplementation(() => undefined) as ConsoleSpy;

  beforeEach(() => {
    if (fakeTimers) vi.useFakeTimers();
    store = installSessionStore();
    for (const cmd of windowCommands) store.shell.handle(cmd, () => null);
    spies = { log: silence('log'), warn: silence('warn'), error: silence('error') };
  });
  afterEach(() => {
    cleanup();
    store?.restore();
    if (fakeTimers) vi.useRealTimers();
    vi.restoreAllMocks();
  });

  return {
    get store() {
      return store!;
    },
    get console() {
      return spies!;
    },
    consoleText: () =>
      Object.values(spies!)
        .flatMap((spy) => spy.mock.calls.flat().map((value) => JSON.stringify(value) ?? String(value)))
        .join('\n'),
  };
}
