/**
 * One exchange of a session's refresh token for a new pair.
 *
 * Only the backend can say that a session is over, and only by refusing it: a client-error answer
 * (401, 403, or a 400 for a token it cannot read), or an answer without a new pair. No answer at
 * all, a time-out (408), a rate limit (429) or a server error says nothing about the session: the stored pair stays and the failure goes to the callers,
 * so a passing fault never signs anyone out.
 *
 * A refresh belongs to the session it was started for. It reads that session's refresh token and
 * stores the new pair only while that session is still the stored one, so a sign-out or a new
 * sign-in while it runs is never undone.
 */
import { announceSessionNotSaved, announceSessionRefreshed } from '../lib/appEvents';
import { describeFailure, failureStatus } from '../services/failureText';
import { sessionTexts } from '../services/sessionStoreText';
import { currentSession, keepUnsavedPair, readSession, saveRefreshedPair } from '../services/tokenStore';
import { isNonEmptyText } from '../utils/isNonEmptyText';
import { isRecord } from '../utils/isRecord';

export const REFRESH_ENDPOINT = '/auth/refresh';

/** The answer of `/auth/refresh` as the client reads it. */
interface RefreshResponse {
  success?: boolean;
  token: string;
  refreshToken: string;
  /** Passed on unvalidated. */
  user?: unknown;
}

export type RefreshOutcome =
  /** The new pair is stored; `token` is the new access token. */
  | { status: 'refreshed'; token: string }
  /** The backend refused the session (or there is no refresh token): it cannot be repaired. */
  | { status: 'refused' }
  /** The session ended, or another began, before anything could be stored: nothing was. */
  | { status: 'ended' };

/** Sends the refresh request without the API client's interceptors; fails with an `ApiError`. */
export type RefreshSender = (path: string, body: { refreshToken: string }) => Promise<unknown>;

/**
 * Refreshes session `session`. Rejects when the store fails, when no answer came, or when the
 * backend answered with anything but a refusal or a new pair.
 */
export async function performRefresh(session: number, send: RefreshSender): Promise<RefreshOutcome> {
  const stored = await readSession();
  if (stored.id !== session) return { status: 'ended' };
  if (!stored.refreshToken) return { status: 'refused' };

  let body: unknown;
  try {
    body = await send(REFRESH_ENDPOINT, { refreshToken: stored.refreshToken });
  } catch (error) {
    if (isRefusal(error)) return { status: 'refused' };
    console.warn('[API Client] Refresh got no usable answer; keeping the stored session.', describeFailure(error));
    throw error;
  }

  const pair = readNewPair(body);
  if (!pair) return { status: 'refused' };
  if (!(await savePair(session, pair))) return { status: 'ended' };
  // A sign-out asked for while the pair was being written clears it next: nothing to announce.
  if (currentSession() !== session) return { status: 'ended' };
  announceSessionRefreshed({ user: pair.user, token: pair.token });
  return { status: 'refreshed', token: pair.token };
}

/**
 * Stores the new pair; when the store cannot (a full disk), the pair is kept for this run and the
 * user is told, since the old pair's refresh token is spent and would end the session at the next 401.
 */
async function savePair(session: number, pair: RefreshResponse): Promise<boolean> {
  try {
    return await saveRefreshedPair(session, pair.token, pair.refreshToken);
  } catch (failure) {
    if (!keepUnsavedPair(session, pair.token, pair.refreshToken)) return false;
    console.error(
      '[API Client] The refreshed session could not be saved; it is kept until Quorvane closes.',
      describeFailure(failure),
    );
    announceSessionNotSaved(sessionTexts.notSaved(failure));
    return true;
  }
}

function isRefusal(error: unknown): boolean {
  const status = failureStatus(error);
  return status !== undefined && status >= 400 && status < 500 && status !== 408 && status !== 429;
}

function readNewPair(body: unknown): RefreshResponse | null {
  if (!isRecord(body)) return null;
  const { token, refreshToken, user } = body;
  if (!isNonEmptyText(token) || !isNonEmptyText(refreshToken)) return null;
  return { token, refreshToken, user };
}
