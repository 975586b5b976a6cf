/**
 * A loggable description of a failure, and the HTTP status of one. A backend failure (`ApiError`)
 * holds no request headers or body, but only its status, or its code and message, is logged.
 */
import { isApiError } from '../api/apiError';

export function describeFailure(error: unknown): string {
  if (isApiError(error)) {
    return error.response ? `HTTP ${error.response.status}` : `${error.code ?? 'ERR_NETWORK'}: ${error.message}`;
  }
  if (error instanceof Error) return error.message;
  return typeof error === 'string' ? error : 'unknown failure';
}

/** The HTTP status of a failed request, when it got an answer. */
export function failureStatus(error: unknown): number | undefined {
  return isApiError(error) ? error.status : undefined;
}
