/**
 * The web client's front of the native session store. The store keeps one opaque text; this module
 * owns its format: the compact JSON `{"accessToken":…,"refreshToken":…}`, or, from older versions,
 * a bare access token. Nothing is cached: every read is a round trip to the shell, so a pair written
 * by a refresh or a sign-in is what the very next request reads. Native failures pass through with
 * their own error text; the caller decides what they mean.
 */
import { invoke } from '@quorvane/shell-api';
import { isNonEmptyText } from '../utils/isNonEmptyText';
import { isRecord } from '../utils/isRecord';

export interface StoredTokenPair {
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
  const stored = await invoke<unknown>('load_auth_token');
  return typeof stored === 'string' ? stored : null;
}

/**
 * The access token, or null when nothing is stored. A text that is not a pair is the older bare
 * form and is taken whole; callers treat an empty text as no token.
 */
export async function getAuthToken(): Promise<string | null> {
  const stored = await loadStoredText();
  if (stored === null) return null;
  return parseStoredTokenPair(stored)?.accessToken ?? stored;
}

/** The refresh token, or null when nothing is stored or only a bare access token is. */
export async function getRefreshToken(): Promise<string | null> {
  return parseStoredTokenPair(await loadStoredText())?.refreshToken ?? null;
}

/** Replaces whatever the store holds with this pair. */
export async function setTokenPair(accessToken: string, refreshToken: string): Promise<void> {
  // A pair with a missing member would read back as a bare token made of JSON text: refuse it
  // before the valid pair in the store is overwritten.
  if (!isNonEmptyText(accessToken) || !isNonEmptyText(refreshToken)) {
    throw new TypeError('A session token pair needs a non-empty access token and refresh token');
  }
  const stored: StoredTokenPair = { accessToken, refreshToken };
  await invoke('save_auth_token', { token: JSON.stringify(stored) });
}

/** Forgets the session; succeeds when nothing is stored. */
export async function clearAuthToken(): Promise<void> {
  await invoke('clear_auth_token');
}
