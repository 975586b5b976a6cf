import { isApiError } from '../../api/apiError';
import { mapError } from '../../utils/errors';

/** The request was given up on purpose (a newer fetch, the picker leaving): no failure to show. */
export function isCancelled(error: unknown): boolean {
  if (isApiError(error)) return error.code === 'ERR_CANCELED';
  return error instanceof Error && (error.name === 'AbortError' || error.name === 'CanceledError');
}

/** `ASANA` → "Asana": the first character as received, the rest in lower case. */
function toolName(integrationType: string): string {
  return integrationType.charAt(0) + integrationType.slice(1).toLowerCase();
}

/** The picker's text for a failed container fetch. */
export function fetchErrorText(error: unknown): string {
  const mapped = mapError(error, 'fetch');
  switch (mapped.code) {
    case 'INTEGRATION_DISCONNECTED':
      return mapped.integrationType
        ? `${toolName(mapped.integrationType)} needs to be reconnected.`
        : 'This integration needs to be reconnected.';
    case 'UNAUTHORIZED':
      return 'Your session expired. Sign in again to continue.';
    case 'OFFLINE':
    case 'NETWORK':
      return 'Could not load destinations. Check your connection and try again.';
    default:
      return mapped.userMessage;
  }
}
