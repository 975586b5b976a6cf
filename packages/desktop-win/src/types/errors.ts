/**
 * `getErrorMessage`: the single best text of any thrown value, the backend's own words first.
 */
import axios, { type AxiosError } from 'axios';
import { isRecord } from '../utils/isRecord';

/** An error body as `getErrorMessage` reads it. */
export interface ApiErrorResponse {
  error?: string | { message?: string };
  message?: string;
  status?: number;
}

/** A failure of the HTTP client whose answer carries an `ApiErrorResponse`. */
export type ApiError = AxiosError<ApiErrorResponse>;

export const UNKNOWN_ERROR_MESSAGE = 'An unknown error occurred';

/**
 * An empty text from the backend is returned unchanged: callers put their own wording in its place.
 * Never throws.
 */
export function getErrorMessage(error: unknown): string {
  try {
    const fromBody = axios.isAxiosError(error) && error.response ? readBodyMessage(error.response.data) : undefined;
    if (fromBody !== undefined) return fromBody;
    if (error instanceof Error) return error.message;
  } catch {
    // An exotic value (a throwing getter, a revoked proxy) has no message to offer.
  }
  return UNKNOWN_ERROR_MESSAGE;
}

function readBodyMessage(body: unknown): string | undefined {
  if (!isRecord(body)) return undefined;
  const { error, message } = body;
  if (typeof error === 'string') return error;
  if (isRecord(error) && typeof error.message === 'string' && error.message !== '') return error.message;
  if (typeof message === 'string') return message;
  return undefined;
}
