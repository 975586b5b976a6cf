/**
 * A loggable description of a failure. HTTP client errors carry the request's headers and body, and
 * with them the bearer token or the password, so only the status or the message is ever logged.
 */
import axios from 'axios';

export function describeFailure(error: unknown): string {
  if (axios.isAxiosError(error)) {
    return error.response ? `HTTP ${error.response.status}` : `${error.code ?? 'ERR_NETWORK'}: ${error.message}`;
  }
  if (error instanceof Error) return error.message;
  return typeof error === 'string' ? error : 'unknown failure';
}

/** The HTTP status of a failed request, when it got an answer. */
export function failureStatus(error: unknown): number | undefined {
  return axios.isAxiosError(error) ? error.response?.status : undefined;
}
