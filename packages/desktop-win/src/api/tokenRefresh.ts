/**
 * One exchange of the stored refresh token for a new pair.
 *
 * Only the backend can say that a session is over. A refusal (a 4xx answer) or an answer without a
 * new pair ends it. No answer at all, or a server error, says nothing about the session: the stored
 * pair stays and the failure goes to the callers, so a passing network fault never signs anyone out.
 */
import axios, { type AxiosInstance } from 'axios';
import { announceSessionRefreshed } from '../lib/appEvents';
import { describeFailure, failureStatus } from '../services/failureText';
import { getRefreshToken, setTokenPair } from '../services/tokenStore';
import { isNonEmptyText } from '../utils/isNonEmptyText';
import { isRecord } from '../utils/isRecord';

export const REFRESH_ENDPOINT = '/auth/refresh';

/** The answer of `/auth/refresh` as the client reads it. */
export interface RefreshResponse {
  success?: boolean;
  token: string;
  refreshToken: string;
  /** Passed on unvalidated. */
  user?: unknown;
}

export type RefreshOutcome =
  /** The new pair is stored; `token` is the new access token. */
  | { status: 'refreshed'; token: string }
  /** The session cannot be repaired. */
  | { status: 'refused' }
  /** The session changed while the refresh ran (signed out, or another sign-in): nothing was stored. */
  | { status: 'superseded' };

const REFUSED: RefreshOutcome = { status: 'refused' };

/**
 * Runs one refresh over `http`, an instance without the API client's interceptors (no client header,
 * no bearer token, no nested refresh). Rejects when the store fails, when no answer came or when the
 * backend answered with a server error.
 */
export async function performRefresh(http: AxiosInstance): Promise<RefreshOutcome> {
  const refreshToken = await getRefreshToken();
  if (!refreshToken) return REFUSED;

  let body: unknown;
  try {
    const answer = await http.post<unknown>(
      REFRESH_ENDPOINT,
      { refreshToken },
      { headers: { 'Content-Type': 'application/json' } },
    );
    body = answer.data;
  } catch (error) {
    if (isRefusal(error)) return REFUSED;
    // This error reaches every waiting caller, which may log it: drop the refresh token it carries.
    if (axios.isAxiosError(error) && error.config) error.config.data = undefined;
    console.warn('[API Client] Refresh got no usable answer; keeping the stored session.', describeFailure(error));
    throw error;
  }

  const pair = readNewPair(body);
  if (!pair) return REFUSED;
  // A sign-out (or a new sign-in) while the answer was on its way must stay as it is: storing this
  // pair would bring the ended session back.
  if ((await getRefreshToken()) !== refreshToken) return { status: 'superseded' };
  await setTokenPair(pair.token, pair.refreshToken);
  announceSessionRefreshed({ user: pair.user, token: pair.token });
  return { status: 'refreshed', token: pair.token };
}

function isRefusal(error: unknown): boolean {
  const status = failureStatus(error);
  return status !== undefined && status >= 400 && status < 500;
}

function readNewPair(body: unknown): RefreshResponse | null {
  if (!isRecord(body)) return null;
  const { token, refreshToken, user } = body;
  if (!isNonEmptyText(token) || !isNonEmptyText(refreshToken)) return null;
  return { token, refreshToken, user };
}
