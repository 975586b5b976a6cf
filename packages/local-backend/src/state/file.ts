/**
 * The state a person's `make run` keeps between runs: accounts, sessions, task-tool connections,
 * tasks, the "sent" e-mails and their links. Written whole after each request (to a temporary file
 * renamed over the old one, so a stop mid-write leaves the last complete state); flows and tickets
 * that live for minutes are not kept.
 */
import { existsSync, readFileSync, renameSync, writeFileSync } from 'node:fs';
import type { IntegrationType } from '../contracts.js';
import type { Connection } from './integrations.js';
import type { State } from './index.js';
import type { Entry } from './oneTimeTokens.js';
import type { Mail } from './outbox.js';
import type { StoredSessions } from './sessions.js';
import type { TaskRecord } from './tasks.js';
import type { StoredUser } from './users.js';

const VERSION = 1;

interface StoredState {
  version: typeof VERSION;
  users: StoredUser[];
  sessions: StoredSessions;
  integrations: [string, [IntegrationType, Connection][]][];
  tasks: TaskRecord[];
  mails: Mail[];
  resetTokens: [string, Entry<string>][];
  verificationTokens: [string, Entry<string>][];
}

export function saveState(path: string, state: State): void {
  const stored: StoredState = {
    version: VERSION,
    users: state.users.snapshot(),
    sessions: state.sessions.snapshot(),
    integrations: state.integrations.snapshot(),
    tasks: state.tasks.snapshot(),
    mails: state.outbox.snapshot(),
    resetTokens: state.resetTokens.snapshot(),
    verificationTokens: state.verificationTokens.snapshot(),
  };
  const temporary = `${path}.${process.pid}.tmp`;
  writeFileSync(temporary, JSON.stringify(stored), { mode: 0o600 });
  renameSync(temporary, path);
}

function isStoredState(value: unknown): value is StoredState {
  if (typeof value !== 'object' || value === null) return false;
  const stored = value as Record<keyof StoredState, unknown>;
  const sessions = (stored.sessions ?? {}) as Record<keyof StoredSessions, unknown>;
  const lists = [stored.users, stored.integrations, stored.tasks, stored.mails, stored.resetTokens];
  lists.push(stored.verificationTokens, sessions.access, sessions.refresh, sessions.families);
  return stored.version === VERSION && lists.every(Array.isArray);
}

function restore(state: State, stored: StoredState): void {
  state.users.restore(stored.users);
  state.sessions.restore(stored.sessions);
  state.integrations.restore(stored.integrations);
  state.tasks.restore(stored.tasks);
  state.outbox.restore(stored.mails);
  state.resetTokens.restore(stored.resetTokens);
  state.verificationTokens.restore(stored.verificationTokens);
}

/**
 * A state made by `fresh` and filled from the file at `path`, if there is one. A file that cannot be
 * read back is moved aside (`<path>.damaged-<time>`), said so through `warn`, and the state starts
 * empty.
 */
export function loadState(path: string, fresh: () => State, warn: (line: string) => void): State {
  if (!existsSync(path)) return fresh();
  try {
    const stored: unknown = JSON.parse(readFileSync(path, 'utf8'));
    if (isStoredState(stored)) {
      const state = fresh();
      restore(state, stored);
      return state;
    }
  } catch {
    // Not JSON, or records of another shape: the same as any other damage below.
  }
  const aside = `${path}.damaged-${Date.now()}`;
  renameSync(path, aside);
  warn(`local-backend: the state file ${path} could not be read; it was moved to ${aside} and no accounts are kept`);
  return fresh();
}
