/** Where the backend lives: fixed when the client is built (QUORVANE_BACKEND_ORIGIN). */

export const DEFAULT_BACKEND_HOST = 'api.quorvane.com';

/** This client's surface: sent with every request and tagged on crash reports. */
export const CLIENT_SURFACE = 'desktop-win';

/** The configured base URL when it is a non-empty text, else the production backend. */
export function resolveApiUrl(configured: unknown): string {
  if (typeof configured === 'string' && configured.trim() !== '') return configured.trim();
  return `https://${DEFAULT_BACKEND_HOST}`;
}

/** True for an http(s) URL whose host is this machine (`localhost` or `127.0.0.1`, any case). */
export function isLocalBackend(url: string): boolean {
  try {
    const { protocol, hostname } = new URL(url);
    return (protocol === 'http:' || protocol === 'https:') && ['localhost', '127.0.0.1'].includes(hostname);
  } catch {
    return false;
  }
}

export const API_URL = resolveApiUrl(import.meta.env.QUORVANE_API_URL);

if (isLocalBackend(API_URL)) {
  console.warn(`[API Client] This build points at a local backend: ${API_URL}`);
}
