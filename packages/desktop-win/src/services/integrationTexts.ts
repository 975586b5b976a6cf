/** The texts the integration actions show, with the tool's display name or key filled in. */
import { WEB_PORTAL_ORIGIN } from './portal';

const PORTAL_HOST = new URL(WEB_PORTAL_ORIGIN).host;

export const integrationTexts = {
  connectedToast: (labelOrKey: string) => `${labelOrKey} connected successfully!`,
  windowOpenFailed: () =>
    `Could not open the sign-in window. Please try again, or sign in via the web portal at ${PORTAL_HOST}.`,
  browserOpenFailed: () => 'Could not open the sign-in page in your default browser. Please try again.',
  windowTimedOut: (label: string) =>
    `${label} sign-in timed out before Quorvane could confirm the connection. Please try again.`,
  browserTimedOut: (label: string) =>
    `${label} sign-in timed out before Quorvane received a response. If you completed the sign-in in your browser, click Connect again to verify.`,
  signInFailed: (label: string) => `${label} sign-in failed. Please try again.`,
  signInIncomplete: (label: string) =>
    `${label} sign-in did not complete. If the provider page opened but Google stalled, try another sign-in option such as Apple or email/password, and allow popups plus third-party cookies.`,
  unknownTool: (name: string) => `"${name}" is not a task tool Quorvane can connect.`,
  verified: (label: string, detail: string | undefined) =>
    detail ? `${label} connection verified for ${detail}.` : `${label} connection verified.`,
  noLongerConnected: (label: string) => `${label} is no longer connected. Please reconnect it.`,
  disconnected: (key: string) => `${key} integration disconnected successfully.`,
  primaryUpdated: () => 'Primary integration updated successfully!',
  destinationsUpdated: (type: string) => `Preferred ${type} updated successfully!`,
  notLoaded: () => 'Integrations not loaded. Please wait and try again.',
  notFound: (id: string) => `Integration not found. ID: ${id}`,
} as const;
