/**
 * `authService`: signing in (e-mail, Google, Microsoft), the sign-in completion poll, password reset,
 * e-mail verification, sign-out, and the signed-in user's own record. Stateless: every request goes
 * through `apiClient`, and the token pairs of a sign-in and of the completion poll are saved through
 * the token store front (a sign-up's pair is left to the caller).
 *
 * Operations either throw the failure as it came (callers choose the text they show) or answer an
 * outcome record and never throw.
 */
import { PROFILE_PATH, UserSchema } from '@quorvane/api-contracts';
import { invoke, openExternal } from '@quorvane/shell-api';
import { isApiError } from '../api/apiError';
import { apiClient } from '../api/client';
import { getErrorMessage } from '../types/errors';
import { isNonEmptyText } from '../utils/isNonEmptyText';
import { isRecord } from '../utils/isRecord';
import { validateResponse } from '../utils/validateResponse';
import { describeFailure } from './failureText';
import { clearAuthToken, getRefreshToken, setTokenPair } from './tokenStore';

/** The signed-in user as this client holds it. */
export interface User {
  id: string;
  email: string;
  name?: string | null;
  picture?: string | null;
  turboMode?: boolean;
  hasPassword?: boolean;
  isAdmin?: boolean;
  createdAt?: string;
}

export interface AuthResponse {
  success: boolean;
  user: User;
  token?: string;
  refreshToken?: string;
  /** The address must be verified before the account can sign in. */
  verificationRequired?: boolean;
}

export type AuthPollResult =
  | { status: 'complete'; auth: AuthResponse }
  | { status: 'pending' }
  /** Unbounded here; the poller bounds the wait. */
  | { status: 'retry'; retryAfterMs: number }
  | { status: 'error'; message: string };

interface AuthOutcome {
  success: boolean;
  error?: string;
}

export const INVALID_RESPONSE_MESSAGE = 'Sign-in service returned an invalid response. Please try again.';

const OAUTH_START_TIMEOUT_MS = 8000;
/** Scheme, host and the slash after it: a longer host such as accounts.google.com.evil.test fails. */
const GOOGLE_SIGN_IN_ORIGIN = 'https://accounts.google.com/';
const MICROSOFT_SIGN_IN_ORIGIN = 'https://login.microsoftonline.com/';

const RATE_LIMIT_DEFAULT_MS = 10_000;
const SERVER_ERROR_RETRY_MS = 5000;

function invalidResponse(): Error {
  return new Error(INVALID_RESPONSE_MESSAGE);
}

/** The `data` member of an answer when it carries one, else the answer itself. */
function payloadOf(body: unknown): unknown {
  return isRecord(body) && body.data !== undefined && body.data !== null ? body.data : body;
}

function normaliseEmail(email: string): string {
  return email.trim().toLowerCase();
}

/**
 * A payload that failed the contract check has been reported and is used raw, whatever it lacks
 * (older backends name the id `userId`); what is not there stays absent, and the screens fall back.
 */
function toUser(payload: unknown): User {
  const fields = isRecord(payload) ? payload : {};
  const id = isNonEmptyText(fields.userId) ? fields.userId : fields.id;
  const { email, name, picture, turboMode, hasPassword, isAdmin, createdAt } = fields;
  const user: User = {
    id: id as string,
    email: email as string,
    turboMode: typeof turboMode === 'boolean' ? turboMode : false,
    hasPassword: typeof hasPassword === 'boolean' ? hasPassword : true,
    isAdmin: typeof isAdmin === 'boolean' ? isAdmin : false,
  };
  if (typeof name === 'string' || name === null) user.name = name;
  if (typeof picture === 'string' || picture === null) user.picture = picture;
  if (typeof createdAt === 'string') user.createdAt = createdAt;
  return user;
}

async function getProfile(): Promise<User> {
  const { data } = await apiClient.get<unknown>(PROFILE_PATH);
  return toUser(validateResponse(UserSchema, payloadOf(data), { path: PROFILE_PATH }));
}

async function login(email: string, password: string): Promise<AuthResponse> {
  const { data } = await apiClient.post<unknown>('/auth/login', { email, password });
  if (!isRecord(data)) throw invalidResponse();
  if (!isNonEmptyText(data.token) || !isNonEmptyText(data.refreshToken)) {
    // Nothing stored: for instance an account that must verify its address first.
    return data as unknown as AuthResponse;
  }
  await setTokenPair(data.token, data.refreshToken);
  const user = await getProfile();
  return { ...(data as unknown as AuthResponse), user };
}

async function register(email: string, password: string): Promise<AuthResponse> {
  const { data } = await apiClient.post<unknown>('/auth/register', { email, password });
  if (!isRecord(data)) throw invalidResponse();
  return data as unknown as AuthResponse;
}

/**
 * Always clears the local session, even when the backend cannot be told or the stored session
 * cannot be read; only a failure to clear reaches the caller.
 */
async function logout(): Promise<void> {
  try {
    const refreshToken = await getRefreshToken();
    await apiClient.post('/auth/logout', { refreshToken });
  } catch (error) {
    console.warn('[AuthService] Logout API call failed:', describeFailure(error));
  }
  await clearAuthToken();
}

async function startOAuth(path: string, acceptedOrigin: string): Promise<string> {
  const key = crypto.randomUUID();
  const { data } = await apiClient.get<unknown>(path, {
    params: { source: 'desktop', key },
    timeout: OAUTH_START_TIMEOUT_MS,
  });
  const authUrl = isRecord(data) && isRecord(data.data) ? data.data.authUrl : undefined;
  if (typeof authUrl !== 'string' || !authUrl.startsWith(acceptedOrigin)) throw invalidResponse();
  try {
    await invoke('open_oauth_window', { url: authUrl });
  } catch {
    // The shell's OAuth window admits only its own host list; the system browser takes the rest.
    await openExternal(authUrl);
  }
  return key;
}

function initiateGoogleAuth(): Promise<string> {
  return startOAuth('/auth/google', GOOGLE_SIGN_IN_ORIGIN);
}

function initiateMicrosoftAuth(): Promise<string> {
  return startOAuth('/auth/microsoft', MICROSOFT_SIGN_IN_ORIGIN);
}

/** `retry-after` in seconds, read like parseInt (leading sign and digits), as milliseconds. */
function retryAfterMs(header: unknown): number {
  const match = typeof header === 'string' ? /^\s*([+-]?\d+)/.exec(header) : null;
  return match?.[1] ? Number.parseInt(match[1], 10) * 1000 : RATE_LIMIT_DEFAULT_MS;
}

function invalidRequestMessage(body: unknown): string {
  const error = isRecord(body) ? body.error : undefined;
  if (isNonEmptyText(error)) return error;
  if (isRecord(error) && isNonEmptyText(error.message)) return error.message;
  return 'Authentication request was invalid.';
}

function pollFailure(error: unknown): AuthPollResult {
  const response = isApiError(error) ? error.response : undefined;
  const status = response?.status;
  if (status === 429) {
    return { status: 'retry', retryAfterMs: retryAfterMs(response?.headers['retry-after']) };
  }
  if (status !== undefined && status >= 500) {
    console.warn('[Polling] Temporary server error:', status);
    return { status: 'retry', retryAfterMs: SERVER_ERROR_RETRY_MS };
  }
  if (status !== 404) {
    console.error('[Polling] Error:', status, response ? response.data : describeFailure(error));
  }
  if (status === 400) return { status: 'error', message: invalidRequestMessage(response?.data) };
  return { status: 'pending' };
}

async function checkAuthStatus(authKey: string): Promise<AuthPollResult> {
  console.log('[Polling] Checking auth status...');
  try {
    const { data } = await apiClient.post<unknown>('/auth/check-auth', { key: authKey });
    const payload = payloadOf(data);
    if (!isRecord(payload) || !isNonEmptyText(payload.token) || !isNonEmptyText(payload.refreshToken)) {
      return { status: 'pending' };
    }
    console.log('[Polling] SUCCESS! Token found in response.');
    const { token, refreshToken } = payload;
    await setTokenPair(token, refreshToken);
    const user = await getProfile();
    return { status: 'complete', auth: { success: true, token, refreshToken, user } };
  } catch (error) {
    return pollFailure(error);
  }
}

async function updateTurboMode(turboMode: boolean): Promise<AuthOutcome> {
  try {
    const { data } = await apiClient.put<unknown>(PROFILE_PATH, { turboMode });
    // Only an explicit true is a success; an answer without it counts as a failure.
    return { success: isRecord(data) && data.success === true };
  } catch (error) {
    return { success: false, error: getErrorMessage(error) || 'Failed to update turbo mode' };
  }
}

async function requestPasswordReset(email: string): Promise<unknown> {
  const { data } = await apiClient.post<unknown>('/auth/request-password-reset', { email: normaliseEmail(email) });
  return data;
}

async function resetPassword(token: string, password: string): Promise<AuthOutcome> {
  const { data } = await apiClient.post<unknown>('/auth/reset-password', { token, password });
  if (!isRecord(data)) return { success: false };
  const message = isRecord(data.error) ? data.error.message : undefined;
  return isNonEmptyText(message)
    ? { success: data.success === true, error: message }
    : { success: data.success === true };
}

/** The answer's `success`; an answer without one (absent, null, or no object at all) confirms. */
function confirmedOutcome(body: unknown): AuthOutcome {
  const success = isRecord(body) ? body.success : undefined;
  if (success === undefined || success === null) return { success: true };
  return { success: success === true };
}

async function verifyEmail(token: string): Promise<AuthOutcome> {
  const fallback = 'Failed to verify email. The link may have expired.';
  try {
    const { data } = await apiClient.get<unknown>(`/auth/verify-email?token=${encodeURIComponent(token)}`);
    return confirmedOutcome(data);
  } catch (error) {
    return { success: false, error: getErrorMessage(error) || fallback };
  }
}

async function resendVerification(email: string): Promise<AuthOutcome> {
  const fallback = 'Failed to resend verification email.';
  try {
    const { data } = await apiClient.post<unknown>('/auth/resend-verification', { email: normaliseEmail(email) });
    return confirmedOutcome(data);
  } catch (error) {
    return { success: false, error: getErrorMessage(error) || fallback };
  }
}

export const authService = {
  login,
  register,
  logout,
  initiateGoogleAuth,
  initiateMicrosoftAuth,
  checkAuthStatus,
  getProfile,
  updateTurboMode,
  requestPasswordReset,
  resetPassword,
  verifyEmail,
  resendVerification,
};
