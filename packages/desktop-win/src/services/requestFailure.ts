/** The backend's own error text of a failed request: `error` as a text, or `error.message`. */
import { isApiError } from '../api/apiError';
import { isNonEmptyText } from '../utils/isNonEmptyText';
import { isRecord } from '../utils/isRecord';

export function backendErrorText(error: unknown): string | undefined {
  const body = isApiError(error) ? error.response?.data : undefined;
  const inner = isRecord(body) ? body.error : undefined;
  if (isNonEmptyText(inner)) return inner;
  return isRecord(inner) && isNonEmptyText(inner.message) ? inner.message : undefined;
}
