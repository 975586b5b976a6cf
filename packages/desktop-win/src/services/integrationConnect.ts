/**
 * The requests and checks of connecting a task tool: the authorisation address, whether the backend
 * now shows the tool connected, and reading the `quorvane://oauth/<tool>/done` return.
 */
import { INTEGRATIONS_STATUS_PATH } from '@quorvane/api-contracts';
import { apiClient } from '../api/client';
import { httpUrlOrNull } from '../utils/httpUrl';
import { isRecord } from '../utils/isRecord';
import { describeFailure } from './failureText';

export const OAUTH_POLL_INTERVAL_MS = 1000;
export const OAUTH_MAX_WAIT_MS = 120_000;
/** Between the end of a sign-in and the status check, so the backend has stored the connection. */
export const OAUTH_FINISH_PAUSE_MS = 750;
/** Tools signed in through the shell's OAuth window; every other tool uses the system browser. */
export const EMBEDDED_WEBVIEW_INTEGRATIONS: ReadonlySet<string> = new Set(['trello']);

type AuthorisationAnswer =
  | { kind: 'url'; url: string }
  /** An address that is not http(s): never opened. */
  | { kind: 'unsafe-url' }
  | { kind: 'manual-setup' }
  | { kind: 'none' };

/** GET `/auth/<key>`; rejects with the request's failure. */
export async function requestAuthorisation(key: string): Promise<AuthorisationAnswer> {
  const source = EMBEDDED_WEBVIEW_INTEGRATIONS.has(key) ? 'desktop' : 'desktop_deeplink';
  const response = await apiClient.get<unknown>(`/auth/${encodeURIComponent(key)}`, { params: { source } });
  const body: unknown = response.data;
  const payload = isRecord(body) && isRecord(body.data) ? body.data : isRecord(body) ? body : {};
  const offered = payload.authUrl ?? payload.url ?? payload.redirectUrl;
  if (offered !== undefined && offered !== null && offered !== '') {
    const url = httpUrlOrNull(offered);
    return url === null ? { kind: 'unsafe-url' } : { kind: 'url', url };
  }
  return payload.requiresManualSetup === true ? { kind: 'manual-setup' } : { kind: 'none' };
}

/** True only when the status list's first row for `key` says `connected: true`; never rejects. */
export async function verifyIntegrationConnected(key: string): Promise<boolean> {
  try {
    const response = await apiClient.get<unknown>(INTEGRATIONS_STATUS_PATH);
    const body: unknown = response.data;
    const rows = isRecord(body) && isRecord(body.data) ? body.data.integrations : undefined;
    if (!Array.isArray(rows)) return false;
    const wanted = key.toLowerCase();
    const row: unknown = rows.find((candidate: unknown) => {
      if (!isRecord(candidate)) return false;
      const type = candidate.type ?? candidate.integrationType;
      return typeof type === 'string' && type.toLowerCase() === wanted;
    });
    return isRecord(row) && row.connected === true;
  } catch (error) {
    console.error(`Failed to verify ${key} connection status:`, describeFailure(error));
    return false;
  }
}

interface DeepLinkOAuthResult {
  status: 'ok' | 'error';
  error?: string;
}

/** The result a `quorvane://oauth/<key>/done?status=…` link carries for `expectedKey`; null otherwise. */
export function parseOAuthDeepLink(link: string, expectedKey: string): DeepLinkOAuthResult | null {
  if (!URL.canParse(link)) return null;
  const url = new URL(link);
  if (url.protocol.toLowerCase() !== 'quorvane:' || url.hostname.toLowerCase() !== 'oauth') return null;
  const [provider, done] = url.pathname.split('/').filter((piece) => piece !== '');
  if (provider?.toLowerCase() !== expectedKey.toLowerCase() || done?.toLowerCase() !== 'done') return null;
  const status = url.searchParams.get('status');
  if (status !== 'ok' && status !== 'error') return null;
  const error = url.searchParams.get('error');
  return error === null ? { status } : { status, error };
}
