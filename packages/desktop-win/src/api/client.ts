/**
 * `apiClient`: the one HTTP client through which the web client talks to the backend.
 *
 * Every request carries the client header and the bearer token read from the store at send time.
 * A 409 for a lost integration raises `integration:disconnected` without touching the session.
 * A 401 is repaired with one refresh shared by every request that fails while it runs; each then
 * goes out once more with the new token. The session ends (stored pair cleared, `auth:unauthorized`)
 * only when the backend refuses the repair or rejects a repaired request.
 */
import axios, { type AxiosError, type AxiosInstance, type InternalAxiosRequestConfig } from 'axios';
import { API_URL } from '../config/api';
import { announceIntegrationDisconnected, announceSessionEnded } from '../lib/appEvents';
import { clearAuthToken, getAuthToken } from '../services/tokenStore';
import { isRecord } from '../utils/isRecord';
import { performRefresh, REFRESH_ENDPOINT, type RefreshOutcome } from './tokenRefresh';

export const CLIENT_HEADER = 'x-quorvane-client';
/** How the backend records this client as the source of sessions and tasks. */
export const CLIENT_SURFACE = 'desktop-win';

/** A request configuration that remembers it was already re-sent after a refresh. */
export interface RetryableRequestConfig extends InternalAxiosRequestConfig {
  _retry?: boolean;
}

/**
 * Builds a client for `baseURL` with its own refresh slot. The program uses the single `apiClient`
 * below; tests build one against a local server.
 */
export function createApiClient(baseURL: string): AxiosInstance {
  const client = axios.create({ baseURL, headers: { 'Content-Type': 'application/json' } });
  // The refresh goes out on a separate instance so it never passes these interceptors.
  const plain = axios.create({ baseURL });
  let refreshPromise: Promise<RefreshOutcome> | null = null;

  function sharedRefresh(): Promise<RefreshOutcome> {
    refreshPromise ??= performRefresh(plain).finally(() => {
      refreshPromise = null;
    });
    return refreshPromise;
  }

  async function repairUnauthorized(error: AxiosError): Promise<unknown> {
    const config = error.config as RetryableRequestConfig | undefined;
    if (!config || config._retry || config.url?.includes(REFRESH_ENDPOINT)) {
      return endSession('[API Client] 401 Unauthorized. Clearing token.', error);
    }
    config._retry = true;
    const outcome = await sharedRefresh();
    if (outcome.status === 'refused') {
      return endSession('[API Client] Refresh failed. Clearing token.', error);
    }
    if (outcome.status === 'superseded') throw error;
    config.headers.set('Authorization', `Bearer ${outcome.token}`);
    return client.request(config);
  }

  client.interceptors.request.use(stampRequest);
  client.interceptors.response.use(undefined, async (error: unknown) => {
    // No answer: a network failure, a time-out, a cancellation, or a failure before sending
    // (the store could not be read). Nothing here can help.
    if (!axios.isAxiosError(error) || !error.response) throw error;
    const { status, data } = error.response;
    if (status === 409) {
      announceLostIntegration(data);
      throw error;
    }
    if (status === 401) return repairUnauthorized(error);
    if (status === 403) console.warn('[API Client] 403 Forbidden.');
    if (status === 429) console.warn('[API Client] 429 Rate Limit Exceeded.');
    throw error;
  });
  return client;
}

async function stampRequest(config: InternalAxiosRequestConfig): Promise<InternalAxiosRequestConfig> {
  config.headers.set(CLIENT_HEADER, CLIENT_SURFACE);
  const token = await getAuthToken();
  if (token) config.headers.set('Authorization', `Bearer ${token}`);
  else config.headers.delete('Authorization');
  return config;
}

function announceLostIntegration(body: unknown): void {
  const error = isRecord(body) ? body.error : undefined;
  if (!isRecord(error) || error.code !== 'INTEGRATION_DISCONNECTED') return;
  const { integrationType } = error;
  if (typeof integrationType === 'string' && integrationType !== '') {
    announceIntegrationDisconnected({ integrationType, source: 'api' });
  }
}

/** Clears the stored pair, then announces it; a failed clear fails the request with its own error. */
async function endSession(warning: string, error: AxiosError): Promise<never> {
  console.warn(warning);
  await clearAuthToken();
  announceSessionEnded();
  throw error;
}

export const apiClient = createApiClient(API_URL);
