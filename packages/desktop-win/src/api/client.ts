/**
 * `apiClient`: the one HTTP client through which the web client talks to the backend.
 *
 * Every failure reaches the caller as an `ApiError` (`api/apiError`), or, when the session store
 * failed before the request could be sent, as the store's own error text.
 *
 * Every request carries the client header. A request of the signed-in session carries the bearer
 * token read from the store at send time and stays bound to that session: a 401 is repaired (one
 * refresh shared by every request of that session that fails while it runs, then one re-send) only
 * while that session is still the stored one. If it has ended or another user has signed in, the
 * request fails with its 401 and touches nothing, so a request is never re-sent under another
 * account and a late refusal never signs the next user out. The session ends (stored pair cleared,
 * `auth:unauthorized`) when the backend refuses the refresh or rejects a re-sent request.
 *
 * Credential requests (sign-in, sign-up, the sign-in poll and OAuth starts, password reset, e-mail
 * verification) present credentials of their own: they carry no bearer token, and a 401 answer to
 * them means wrong credentials, so it triggers no refresh and leaves the stored session alone.
 *
 * A 409 for a lost integration raises `integration:disconnected` without touching the session.
 */
import {
  CHECK_AUTH_PATH,
  GOOGLE_INIT_PATH,
  LOGIN_PATH,
  MICROSOFT_INIT_PATH,
  REGISTER_PATH,
  REQUEST_PASSWORD_RESET_PATH,
  RESEND_VERIFICATION_PATH,
  RESET_PASSWORD_PATH,
  VERIFY_EMAIL_PATH,
} from '@quorvane/api-contracts';
import axios, { AxiosHeaders, type AxiosError, type AxiosInstance, type InternalAxiosRequestConfig } from 'axios';
import { API_URL, CLIENT_SURFACE } from '../config/api';
import { announceIntegrationDisconnected, announceSessionEnded } from '../lib/appEvents';
import { clearSession, currentSession, readSession, type StoredSession } from '../services/tokenStore';
import { isRecord } from '../utils/isRecord';
import { ApiError, type ApiErrorFields } from './apiError';
import { performRefresh, REFRESH_ENDPOINT, type RefreshOutcome, type RefreshSender } from './tokenRefresh';

const CLIENT_HEADER = 'x-quorvane-client';
/** How the backend records this client as the source of sessions and tasks. */

const CREDENTIAL_PATHS: ReadonlySet<string> = new Set([
  LOGIN_PATH,
  REGISTER_PATH,
  REFRESH_ENDPOINT,
  CHECK_AUTH_PATH,
  GOOGLE_INIT_PATH,
  MICROSOFT_INIT_PATH,
  REQUEST_PASSWORD_RESET_PATH,
  RESET_PASSWORD_PATH,
  VERIFY_EMAIL_PATH,
  RESEND_VERIFICATION_PATH,
]);

declare module 'axios' {
  interface AxiosRequestConfig {
    /**
     * The session read begun for this request before it could be made (tokenStore's
     * `readSessionAhead`); its first send takes the session from there instead of reading anew.
     */
    sessionRead?: () => Promise<StoredSession>;
  }
}

/** A request's configuration with the session it was sent under. */
interface SessionRequestConfig extends InternalAxiosRequestConfig {
  /** The session and its access token at send time; absent for credential requests. */
  sentUnder?: { session: number; token: string | null };
  /** Set on the one re-send after a refresh: the 401 it fails with if its session ends first. */
  resentAfter?: ApiError;
}

/** The client's request operations (`get`, `post`, `put`, `request`, …). */
export type ApiClient = AxiosInstance;

/**
 * Builds a client for `baseURL` with its own refresh slot. The program uses the single `apiClient`
 * below; tests build one against a local server.
 */
export function createApiClient(baseURL: string): ApiClient {
  const client = axios.create({ baseURL, headers: { 'Content-Type': 'application/json' } });
  // The refresh goes out on a separate instance so it never passes these interceptors; it follows
  // the client's base URL should that be changed.
  const plain = axios.create();
  let refreshing: { session: number; outcome: Promise<RefreshOutcome> } | null = null;

  const sendRefresh: RefreshSender = async (path, body) => {
    try {
      const config = { baseURL: client.defaults.baseURL, headers: { 'Content-Type': 'application/json' } };
      return (await plain.post<unknown>(path, body, config)).data;
    } catch (error) {
      throw axios.isAxiosError(error) ? toApiError(error) : error;
    }
  };

  /** The refresh of `session` in flight, or a new one; a refusal ends the session once, here. */
  function sharedRefresh(session: number): Promise<RefreshOutcome> {
    if (refreshing?.session === session) return refreshing.outcome;
    const outcome = performRefresh(session, sendRefresh).then(async (result) => {
      if (result.status === 'refused') await endSession(session, '[API Client] Refresh failed. Clearing token.');
      return result;
    });
    const entry = { session, outcome };
    refreshing = entry;
    const settle = () => {
      if (refreshing === entry) refreshing = null;
    };
    outcome.then(settle, settle);
    return outcome;
  }

  async function repairUnauthorized(failure: ApiError, config: SessionRequestConfig | undefined): Promise<unknown> {
    const sentUnder = config?.sentUnder;
    if (!config || !sentUnder) throw failure;
    if (config.resentAfter) {
      await endSession(sentUnder.session, '[API Client] 401 Unauthorized. Clearing token.');
      throw failure;
    }
    const stored = await readSession();
    if (stored.id !== sentUnder.session) throw failure;
    // A refresh of this session that finished after this request went out has already repaired
    // it, unless the next one is running already.
    const repaired = stored.accessToken && stored.accessToken !== sentUnder.token;
    if (!repaired || refreshing?.session === sentUnder.session) {
      const outcome = await sharedRefresh(sentUnder.session);
      if (outcome.status !== 'refreshed') throw failure;
    }
    config.resentAfter = failure;
    return client.request(config);
  }

  client.interceptors.request.use(stampRequest);
  client.interceptors.response.use(undefined, async (error: unknown) => {
    // A store failure before sending, or the 401 of a re-send whose session ended, passes as it is.
    if (!axios.isAxiosError(error)) throw error;
    const failure = toApiError(error);
    const status = failure.status;
    if (status === 409) announceLostIntegration(failure.response?.data);
    if (status === 401) return repairUnauthorized(failure, error.config as SessionRequestConfig | undefined);
    if (status === 403) console.warn('[API Client] 403 Forbidden.');
    if (status === 429) console.warn('[API Client] 429 Rate Limit Exceeded.');
    throw failure;
  });
  return client;
}

async function stampRequest(request: InternalAxiosRequestConfig): Promise<InternalAxiosRequestConfig> {
  const config: SessionRequestConfig = request;
  config.headers.set(CLIENT_HEADER, CLIENT_SURFACE);
  if (CREDENTIAL_PATHS.has(pathOf(config.url))) {
    config.headers.delete('Authorization');
    return config;
  }
  // A re-send after a refresh reads the refreshed pair, never one read ahead of the first send.
  const stored = await (config.sessionRead && !config.resentAfter ? config.sessionRead() : readSession());
  if (config.resentAfter && stored.id !== config.sentUnder?.session) throw config.resentAfter;
  if (stored.accessToken) config.headers.set('Authorization', `Bearer ${stored.accessToken}`);
  else config.headers.delete('Authorization');
  config.sentUnder = { session: stored.id, token: stored.accessToken };
  return config;
}

/**
 * Clears `session` and announces the end, only while it is the stored one and no sign-in follows
 * the clear before it lands. A failed clear fails the request with the store's error text.
 */
async function endSession(session: number, warning: string): Promise<void> {
  if (currentSession() !== session) return;
  console.warn(warning);
  const clearing = clearSession(session);
  const cleared = currentSession();
  if ((await clearing) && currentSession() === cleared) announceSessionEnded();
}

function announceLostIntegration(body: unknown): void {
  const error = isRecord(body) ? body.error : undefined;
  if (!isRecord(error) || error.code !== 'INTEGRATION_DISCONNECTED') return;
  const { integrationType } = error;
  if (typeof integrationType === 'string' && integrationType !== '') {
    announceIntegrationDisconnected({ integrationType, source: 'api' });
  }
}

/** The one place where the HTTP library's error becomes the client's failure value. */
function toApiError(error: AxiosError): ApiError {
  const { config, response } = error;
  const fields: ApiErrorFields = { method: (config?.method ?? 'get').toUpperCase(), path: pathOf(config?.url) };
  if (response) {
    fields.response = { status: response.status, data: response.data, headers: plainHeaders(response.headers) };
  } else {
    fields.code = error.code ?? 'ERR_NETWORK';
  }
  return new ApiError(error.message, fields);
}

function pathOf(url: string | undefined): string {
  if (!url) return '';
  try {
    return new URL(url, 'http://client.invalid').pathname;
  } catch {
    return url.split('?')[0] ?? '';
  }
}

function plainHeaders(headers: unknown): Record<string, string> {
  const source = headers instanceof AxiosHeaders ? headers.toJSON() : headers;
  const result: Record<string, string> = {};
  if (!isRecord(source)) return result;
  for (const [name, value] of Object.entries(source)) {
    if (Array.isArray(value)) result[name.toLowerCase()] = value.join(', ');
    else if (typeof value === 'string' || typeof value === 'number' || typeof value === 'boolean')
      result[name.toLowerCase()] = String(value);
  }
  return result;
}

export const apiClient = createApiClient(API_URL);
