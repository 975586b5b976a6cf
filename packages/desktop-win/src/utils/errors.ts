/**
 * `mapError`: any thrown value to a stable code, a text for the user, an optional hint and an
 * optional one-button recovery. Fixed texts by connectivity, HTTP status, backend code and context.
 */
import { isApiError, type ApiAnswer } from '../api/apiError';
import { isSessionReadFailure, sessionTexts } from '../services/sessionStoreText';
import { extractBackendCode, extractIntegrationType, extractRawMessage, extractRetryAfter } from './errorBody';
import { isRecord } from './isRecord';

type ErrorCode =
  | 'INVALID_CREDENTIALS'
  | 'USER_NOT_FOUND'
  | 'EMAIL_NOT_VERIFIED'
  | 'RATE_LIMITED'
  | 'NETWORK'
  | 'OFFLINE'
  | 'OAUTH_POPUP_BLOCKED'
  | 'OAUTH_CANCELLED'
  | 'OAUTH_TIMEOUT'
  | 'VALIDATION'
  | 'UNAUTHORIZED'
  | 'FORBIDDEN'
  | 'NOT_FOUND'
  | 'SERVER'
  | 'TIMEOUT'
  | 'INTEGRATION_DISCONNECTED'
  | 'UNKNOWN';

/** `reconnect-integration` offers to reconnect the tool in `integrationType`; `sign-in` to sign in again. */
type RecoveryAction = 'reconnect-integration' | 'sign-in';

/** Where the failure happened; only `auth` changes the result. */
export type ErrorContext = 'auth' | 'task' | 'integration' | 'fetch';

export interface MappedError {
  code: ErrorCode;
  userMessage: string;
  recoveryHint?: string;
  retryAfterSeconds?: number;
  /** The HTTP status. */
  statusCode?: number;
  /** The backend's or the error's own message. */
  rawMessage?: string;
  /** Set for integration errors, as the backend sent it. */
  integrationType?: string;
  recoveryAction?: RecoveryAction;
}

const CHECK_CONNECTION = 'Check your connection and try again.';
const UNEXPECTED = 'Something unexpected happened.';

export function RATE_LIMIT_MSG(seconds?: number): string {
  return typeof seconds === 'number' && Number.isFinite(seconds) && seconds > 0
    ? `Too many attempts. Try again in ${seconds}s.`
    : 'Too many attempts. Please wait a moment, then try again.';
}

/** `ASANA` → "Asana"; nothing → "This integration". */
export function prettyIntegrationName(integrationType?: unknown): string {
  if (typeof integrationType !== 'string' || integrationType === '') return 'This integration';
  const lower = integrationType.toLowerCase();
  return lower.charAt(0).toUpperCase() + lower.slice(1);
}

/** Never throws, whatever it is given. */
export function mapError(err: unknown, context?: ErrorContext): MappedError {
  try {
    return classify(err, context);
  } catch {
    // Only an exotic value (a throwing getter, a revoked proxy) gets here.
    return { code: 'UNKNOWN', userMessage: UNEXPECTED };
  }
}

/** The user text, then the hint when there is one, in one line. */
export function formatErrorForUser(err: unknown, context?: ErrorContext): string {
  const { userMessage, recoveryHint } = mapError(err, context);
  return recoveryHint ? `${userMessage} ${recoveryHint}` : userMessage;
}

function classify(err: unknown, context: ErrorContext | undefined): MappedError {
  if (isOffline()) return { code: 'OFFLINE', userMessage: 'You appear to be offline.', recoveryHint: CHECK_CONNECTION };
  if (isRecord(err) && err.name === 'AbortError') return { code: 'NETWORK', userMessage: 'Request was cancelled.' };
  if (isApiError(err)) {
    if (!err.response) return mapUnanswered(err.code, textOrEmpty(err.message));
    return mapAnswered(err.response, context);
  }
  if (err instanceof Error) return mapErrorObject(textOrEmpty(err.message));
  // The session store fails with the shell's own text; a damaged session file is said plainly.
  if (isSessionReadFailure(err)) {
    return { code: 'UNKNOWN', userMessage: sessionTexts.unreadable, rawMessage: err, recoveryAction: 'sign-in' };
  }
  return { code: 'UNKNOWN', userMessage: UNEXPECTED };
}

function textOrEmpty(value: unknown): string {
  return typeof value === 'string' ? value : '';
}

function isOffline(): boolean {
  // eslint-disable-next-line @typescript-eslint/no-unnecessary-boolean-literal-compare -- a missing `onLine` is online
  return typeof navigator !== 'undefined' && navigator.onLine === false;
}

function mapUnanswered(code: unknown, message: string): MappedError {
  if (code === 'ECONNABORTED' || message.toLowerCase().includes('timeout')) {
    return { code: 'TIMEOUT', userMessage: 'The request took too long.', recoveryHint: CHECK_CONNECTION };
  }
  return {
    code: 'NETWORK',
    userMessage: 'Could not reach Quorvane.',
    recoveryHint: CHECK_CONNECTION,
    rawMessage: message,
  };
}

function mapAnswered(response: ApiAnswer, context: ErrorContext | undefined): MappedError {
  const { status, data: body } = response;
  const raw = extractRawMessage(body, { emptyMessage: 'absent' });
  const backendCode = extractBackendCode(body);
  const answer = { statusCode: status, rawMessage: raw };

  if (status === 409 && backendCode === 'INTEGRATION_DISCONNECTED') {
    return lostIntegration(answer, body, 'needs to be reconnected.', 'Reconnect now');
  }
  if (status === 409 && backendCode === 'INTEGRATION_NOT_CONNECTED') {
    return lostIntegration(answer, body, 'is not connected.', 'Connect now');
  }
  if (status === 401 && (context === 'auth' || backendCode === 'INVALID_CREDENTIALS')) {
    return compact({
      code: 'INVALID_CREDENTIALS',
      userMessage: 'Email or password is incorrect.',
      recoveryHint: 'Double-check your details, or reset your password.',
      ...answer,
    });
  }
  if (status === 401) {
    return compact({
      code: 'UNAUTHORIZED',
      userMessage: 'Your session expired.',
      recoveryHint: 'Sign in again to continue.',
      ...answer,
      recoveryAction: 'sign-in',
    });
  }
  if (status === 403 && backendCode === 'EMAIL_NOT_VERIFIED') {
    return compact({
      code: 'EMAIL_NOT_VERIFIED',
      userMessage: 'Your email is not verified yet.',
      recoveryHint: 'Check your inbox for the verification link.',
      ...answer,
    });
  }
  if (status === 403) {
    return compact({
      code: 'FORBIDDEN',
      userMessage: 'You do not have access to this.',
      recoveryHint: raw || undefined,
      ...answer,
    });
  }
  if (status === 404 && (context === 'auth' || backendCode === 'USER_NOT_FOUND')) {
    return compact({
      code: 'USER_NOT_FOUND',
      userMessage: 'We could not find an account for that email.',
      recoveryHint: 'Sign up to create one.',
      ...answer,
    });
  }
  if (status === 404) return compact({ code: 'NOT_FOUND', userMessage: raw || 'We could not find that.', ...answer });
  if (status === 429) {
    const seconds = retryAfterSeconds(response);
    return compact({
      code: 'RATE_LIMITED',
      userMessage: RATE_LIMIT_MSG(seconds),
      retryAfterSeconds: seconds,
      ...answer,
    });
  }
  if (status === 400 || status === 422) {
    return compact({
      code: 'VALIDATION',
      userMessage: raw || 'Please check the highlighted fields and try again.',
      ...answer,
    });
  }
  if (status >= 500) {
    return compact({
      code: 'SERVER',
      userMessage: 'Quorvane ran into a problem on our end.',
      recoveryHint: 'Please try again in a moment.',
      ...answer,
    });
  }
  return compact({ code: 'UNKNOWN', userMessage: raw || UNEXPECTED, ...answer });
}

function lostIntegration(
  answer: { statusCode?: number; rawMessage?: string },
  body: unknown,
  sentence: string,
  recoveryHint: string,
): MappedError {
  const integrationType = extractIntegrationType(body);
  return compact({
    code: 'INTEGRATION_DISCONNECTED',
    userMessage: `${prettyIntegrationName(integrationType)} ${sentence}`,
    recoveryHint,
    ...answer,
    integrationType,
    recoveryAction: 'reconnect-integration',
  });
}

/**
 * The `retry-after` header's leading digits when the answer carries the header, else the body's
 * `retryAfter`; rounded up, and only when above zero. An unreadable header is not replaced by the body.
 */
function retryAfterSeconds(response: ApiAnswer): number | undefined {
  const header = response.headers['retry-after'];
  const seconds =
    header === undefined ? extractRetryAfter(response.data) : Number(/^\d+/.exec(header.trim())?.[0] ?? NaN);
  return seconds !== undefined && Number.isFinite(seconds) && seconds > 0 ? Math.ceil(seconds) : undefined;
}

function mapErrorObject(message: string): MappedError {
  const lower = message.toLowerCase();
  if (lower.includes('popup') && (lower.includes('block') || lower.includes('open'))) {
    return {
      code: 'OAUTH_POPUP_BLOCKED',
      userMessage: 'Your browser blocked the sign-in popup.',
      recoveryHint: 'Allow popups for this site, then try again.',
      rawMessage: message,
    };
  }
  if (lower.includes('cancel')) {
    return {
      code: 'OAUTH_CANCELLED',
      userMessage: 'Sign-in was cancelled.',
      recoveryHint: 'Tap the sign-in button to try again.',
      rawMessage: message,
    };
  }
  if (lower.includes('timed out') || lower.includes('timeout')) {
    return {
      code: 'OAUTH_TIMEOUT',
      userMessage: 'Sign-in took too long.',
      recoveryHint: 'Try again, and complete the prompt within five minutes.',
      rawMessage: message,
    };
  }
  return { code: 'UNKNOWN', userMessage: message || UNEXPECTED, rawMessage: message };
}

/** Drops members that are not set, so a result holds only what applies. */
function compact(fields: { [K in keyof MappedError]: MappedError[K] | undefined }): MappedError {
  const result = { ...fields };
  for (const key of Object.keys(result) as Array<keyof MappedError>) {
    // eslint-disable-next-line @typescript-eslint/no-dynamic-delete -- the keys are the result type's own members
    if (result[key] === undefined) delete result[key];
  }
  return result as MappedError;
}
