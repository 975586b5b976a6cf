/**
 * `getErrorMessage`: the single best text of any thrown value, the backend's own words first.
 */
import { isApiError } from '../api/apiError';
import { extractRawMessage } from '../utils/errorBody';

const UNKNOWN_ERROR_MESSAGE = 'An unknown error occurred';

/**
 * An empty text from the backend is returned unchanged: callers put their own wording in its place.
 * Never throws.
 */
export function getErrorMessage(error: unknown): string {
  try {
    const fromBody = isApiError(error) && error.response ? extractRawMessage(error.response.data) : undefined;
    if (fromBody !== undefined) return fromBody;
    if (error instanceof Error) return error.message;
  } catch {
    // An exotic value (a throwing getter, a revoked proxy) has no message to offer.
  }
  return UNKNOWN_ERROR_MESSAGE;
}
