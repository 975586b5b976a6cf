/** Backend failures as the HTTP client hands them on, for tests of code that reads them. */
import { ApiError } from '../../api/apiError';

/** A failure with an answer; header names are given in lower case, as the client passes them. */
export function answeredFailure(status: number, data?: unknown, headers: Record<string, string> = {}): ApiError {
  return new ApiError(`Request failed with status code ${status}`, {
    method: 'GET',
    path: '/api/test',
    response: { status, data, headers },
  });
}

/** A failure without an answer (network failure, time-out). */
export function unansweredFailure(message: string, code = 'ERR_NETWORK'): ApiError {
  return new ApiError(message, { method: 'GET', path: '/api/test', code });
}
