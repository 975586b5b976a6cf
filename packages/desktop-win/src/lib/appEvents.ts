/**
 * Window events that carry session and integration signals from the HTTP client to the screens.
 */

export const AUTH_UNAUTHORIZED_EVENT = 'auth:unauthorized';
export const AUTH_REFRESHED_EVENT = 'auth:refreshed';
export const INTEGRATION_DISCONNECTED_EVENT = 'integration:disconnected';
export const INTEGRATION_CHANGED_EVENT = 'integration:changed';
/** The session goes on, but the store could not save it: the detail is the text to show. */
export const SESSION_NOT_SAVED_EVENT = 'session:not-saved';

interface AuthRefreshedDetail {
  /** The refresh answer's user record as the backend sent it; it is not validated. */
  user: unknown;
  /** The new access token. */
  token: string;
}

export interface IntegrationDisconnectedDetail {
  /** As received: the upper-case wire form. */
  integrationType: string;
  /** `api` when the HTTP client saw the 409, `verify` when a connection test found it. */
  source: 'api' | 'verify';
}

declare global {
  interface WindowEventMap {
    [AUTH_UNAUTHORIZED_EVENT]: Event;
    [AUTH_REFRESHED_EVENT]: CustomEvent<AuthRefreshedDetail>;
    [INTEGRATION_DISCONNECTED_EVENT]: CustomEvent<IntegrationDisconnectedDetail>;
    [INTEGRATION_CHANGED_EVENT]: CustomEvent<unknown>;
    [SESSION_NOT_SAVED_EVENT]: CustomEvent<string>;
  }
}

/** The session has ended; the sign-in card should show. */
export function announceSessionEnded(): void {
  window.dispatchEvent(new Event(AUTH_UNAUTHORIZED_EVENT));
}

export function announceSessionRefreshed(detail: AuthRefreshedDetail): void {
  window.dispatchEvent(new CustomEvent(AUTH_REFRESHED_EVENT, { detail }));
}

export function announceSessionNotSaved(text: string): void {
  window.dispatchEvent(new CustomEvent(SESSION_NOT_SAVED_EVENT, { detail: text }));
}

export function announceIntegrationDisconnected(detail: IntegrationDisconnectedDetail): void {
  window.dispatchEvent(new CustomEvent(INTEGRATION_DISCONNECTED_EVENT, { detail }));
}

/**
 * One change to the user's integrations, reported by the event stream. The detail is the event's
 * data as parsed and not checked: only its arrival matters to the integration list.
 */
export function dispatchIntegrationChanged(detail: unknown): void {
  window.dispatchEvent(new CustomEvent(INTEGRATION_CHANGED_EVENT, { detail }));
}
