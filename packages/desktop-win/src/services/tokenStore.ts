/**
 * The web client's front of the native session store. The store keeps one opaque text; this module
 * owns its format: the compact JSON `{"accessToken":…,"refreshToken":…}`, or, from older versions,
 * a bare access token. No token is cached: every read is a round trip to the shell, so a pair written
 * by a refresh or a sign-in is what the very next request reads. A read may be begun ahead for one
 * request that cannot be made yet (`readSessionAhead`); it serves that request only while nothing
 * has been written since. Native failures pass through with
 * their own error text; the caller decides what they mean.
 *
 * The front also tells sessions apart. Every sign-in save and every clear begins a new session (a
 * number that only grows); a refresh's save keeps the session it refreshes. Writes reach the shell
 * one after another in the order they were asked for, and a read waits for the writes asked for
 * before it, so a read's text always belongs to the session it is reported with. The conditional
 * writes (`saveRefreshedPair`, `clearSession`) check the session and queue the write in one step:
 * nothing can come between, so a refresh can never store its pair after a sign-out or over the next
 * sign-in, and a late refusal can never clear the next user's session.
 *
 * A refreshed pair the shell could not save (a full disk) is kept here for the rest of the session:
 * the backend has already spent the old refresh token, so the pair left in the store is useless and
 * only the kept one can go on. It goes with the session, and a later save of the same session
 * replaces it.
 */
import { invoke } from '@quorvane/shell-api';
import { isNonEmptyText } from '../utils/isNonEmptyText';
import { isRecord } from '../utils/isRecord';

interface StoredTokenPair {
  /** The bearer token sent to the backend. */
  accessToken: string;
  /** Buys a new pair from `/auth/refresh`. */
  refreshToken: string;
}

/** The pair held in a stored text, or null for nothing stored, the bare form or anything else. */
export function parseStoredTokenPair(stored: unknown): StoredTokenPair | null {
  if (typeof stored !== 'string' || stored === '') return null;
  let value: unknown;
  try {
    value = JSON.parse(stored);
  } catch {
    return null;
  }
  if (!isRecord(value)) return null;
  const { accessToken, refreshToken } = value;
  if (typeof accessToken !== 'string' || typeof refreshToken !== 'string') return null;
  return { accessToken, refreshToken };
}

async function loadStoredText(): Promise<string | null> {
  const stored = await invoke('load_auth_token');
  return typeof stored === 'string' ? stored : null;
}

/** The stored tokens, read together with the session they belong to. */
export interface StoredSession {
  /** The session: compare it with a later `currentSession()` to know whether it still holds. */
  id: number;
  /** The access token; the whole text for the older bare form; null when nothing is stored. */
  accessToken: string | null;
  /** Null when nothing is stored or only a bare access token is. */
  refreshToken: string | null;
}

let session = 0;
/** The pair of `id` that the store could not save, held for this run only. */
let unsaved: { id: number; pair: StoredTokenPair } | null = null;
/** Settles when every write asked for so far has run, whatever its outcome. */
let writes: Promise<unknown> = Promise.resolve();
/** Writes asked for and not yet settled: with none, a read goes to the shell at once. */
let pendingWrites = 0;
/** Grows with every write asked for and every pair kept: a read begun before a change is stale. */
let changes = 0;

function queueWrite(write: () => Promise<unknown>): Promise<void> {
  const run = writes.then(write);
  pendingWrites += 1;
  changes += 1;
  writes = run
    .catch(() => undefined)
    .finally(() => {
      pendingWrites -= 1;
    });
  return run.then(() => undefined);
}

/** The session the store holds now, or will hold once the writes already asked for have run. */
export function currentSession(): number {
  return session;
}

export async function readSession(): Promise<StoredSession> {
  for (;;) {
    const id = session;
    // Waiting for settled writes would still cost a turn, and a request's read is on its way to
    // the upload's first byte.
    if (pendingWrites > 0) await writes;
    const stored = await loadStoredText();
    // A sign-in or sign-out asked for while the text was read: read again, after it.
    if (id === session) {
      if (unsaved?.id === id) return { id, ...unsaved.pair };
      if (stored === null) return { id, accessToken: null, refreshToken: null };
      const pair = parseStoredTokenPair(stored);
      return { id, accessToken: pair?.accessToken ?? stored, refreshToken: pair?.refreshToken ?? null };
    }
  }
}

/** How long a read begun ahead may stand for its request: long past any hand-over of a recording. */
const AHEAD_LIMIT_MS = 2_000;

/**
 * Begins a read now for a request that follows shortly but cannot be made yet (an upload waiting
 * for its file to be written), so the round trip to the shell overlaps that wait instead of
 * delaying the request. The function returned answers that read while nothing has been written or
 * kept since and it is recent; otherwise it reads anew.
 */
export function readSessionAhead(): () => Promise<StoredSession> {
  const asked = changes;
  const begun = performance.now();
  const ahead = readSession();
  // Whoever takes the read hears its failure; an unused one fails quietly.
  ahead.catch(() => undefined);
  return () => (changes === asked && performance.now() - begun < AHEAD_LIMIT_MS ? ahead : readSession());
}

/**
 * The access token, or null when nothing is stored. A text that is not a pair is the older bare
 * form and is taken whole; callers treat an empty text as no token.
 */
export async function getAuthToken(): Promise<string | null> {
  return (await readSession()).accessToken;
}

/** The refresh token, or null when nothing is stored or only a bare access token is. */
export async function getRefreshToken(): Promise<string | null> {
  return (await readSession()).refreshToken;
}

function storedForm(accessToken: string, refreshToken: string): string {
  // A pair with a missing member would read back as a bare token made of JSON text: refuse it
  // before the valid pair in the store is overwritten.
  if (!isNonEmptyText(accessToken) || !isNonEmptyText(refreshToken)) {
    throw new TypeError('A session token pair needs a non-empty access token and refresh token');
  }
  const stored: StoredTokenPair = { accessToken, refreshToken };
  return JSON.stringify(stored);
}

/** Begins a new session with this pair (a sign-in), replacing whatever the store holds. */
export async function setTokenPair(accessToken: string, refreshToken: string): Promise<void> {
  const token = storedForm(accessToken, refreshToken);
  session += 1;
  unsaved = null;
  await queueWrite(() => invoke('save_auth_token', { token }));
}

/**
 * Stores the refreshed pair of session `id`, which goes on. False, storing nothing, when that
 * session has ended or another has begun.
 */
export async function saveRefreshedPair(id: number, accessToken: string, refreshToken: string): Promise<boolean> {
  const token = storedForm(accessToken, refreshToken);
  if (id !== session) return false;
  await queueWrite(() => invoke('save_auth_token', { token }));
  if (unsaved?.id === id) unsaved = null;
  return true;
}

/**
 * Holds the refreshed pair of session `id` for this run after the store failed to save it; reads
 * of that session answer it from then on. False, holding nothing, when that session has ended.
 */
export function keepUnsavedPair(id: number, accessToken: string, refreshToken: string): boolean {
  if (id !== session) return false;
  unsaved = { id, pair: { accessToken, refreshToken } };
  changes += 1;
  return true;
}

/** Forgets whatever session is stored; succeeds when nothing is stored. */
export async function clearAuthToken(): Promise<void> {
  session += 1;
  unsaved = null;
  await queueWrite(() => invoke('clear_auth_token'));
}

/** Forgets session `id` only while it is the stored one; false, touching nothing, otherwise. */
export async function clearSession(id: number): Promise<boolean> {
  if (id !== session) return false;
  await clearAuthToken();
  return true;
}
