/** The task tools the service supports, in registry order. The wire form is upper case. */
export const INTEGRATION_TYPES = [
  'ASANA',
  'NOTION',
  'LINEAR',
  'TODOIST',
  'CLICKUP',
  'TRELLO',
  'JIRA',
  'MONDAY',
  'WRIKE',
] as const;
export type IntegrationType = (typeof INTEGRATION_TYPES)[number];

/** The surface a session or a task came from; clients announce it in the `x-quorvane-client` header. */
export const SESSION_SOURCES = [
  'web',
  'extension',
  'desktop',
  'desktop-win',
  'desktop-mac',
  'mobile',
  'mobile-android',
  'mobile-ios',
  'portal',
  'api',
] as const;
export type SessionSource = (typeof SESSION_SOURCES)[number];

/** Markers that make the backend's OAuth callback return to an app through its URI scheme. */
export const OAUTH_DEEPLINK_SOURCES = ['mobile_deeplink', 'desktop_deeplink'] as const;
export const OAUTH_INIT_SOURCES = [...SESSION_SOURCES, ...OAUTH_DEEPLINK_SOURCES] as const;
export type OAuthInitSource = (typeof OAUTH_INIT_SOURCES)[number];

/** Values of the task list's surface filter and of its facets. */
export const TASK_SOURCES = [
  'extension',
  'desktop-win',
  'desktop-mac',
  'mobile-android',
  'mobile-ios',
  'web',
  'api',
  'unknown',
] as const;
export type TaskSource = (typeof TASK_SOURCES)[number];

/** Where a password-reset link should lead back to. */
export const PASSWORD_RESET_SOURCES = ['web', 'extension', 'desktop'] as const;

/** Backend error codes that clients act on. */
export const BACKEND_ERROR_CODES = [
  'INTEGRATION_DISCONNECTED',
  'INTEGRATION_NOT_CONNECTED',
  'INVALID_CREDENTIALS',
  'EMAIL_NOT_VERIFIED',
  'USER_NOT_FOUND',
  'OAUTH_ACCOUNT_GOOGLE',
  'OAUTH_ACCOUNT_MICROSOFT',
  'OAUTH_ACCOUNT_APPLE',
  'USER_EXISTS_GOOGLE',
  'USER_EXISTS_MICROSOFT',
  'USER_EXISTS_APPLE',
] as const;
export type BackendErrorCode = (typeof BACKEND_ERROR_CODES)[number];
