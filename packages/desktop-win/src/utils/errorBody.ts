/** Readings of a backend error body: `error` as a text or as a record, or members at the top level. */
import { isNonEmptyText } from './isNonEmptyText';
import { isRecord } from './isRecord';

function nonEmptyText(value: unknown): string | undefined {
  return isNonEmptyText(value) ? value : undefined;
}

/**
 * The backend's own words: `error` as a text, else a non-empty `error.message`, else `message`. An
 * empty `error` text is returned as it came; an empty `message` too, unless `emptyMessage` is
 * `absent` (how `mapError` reads it).
 */
export function extractRawMessage(
  body: unknown,
  { emptyMessage }: { emptyMessage: 'kept' | 'absent' } = { emptyMessage: 'kept' },
): string | undefined {
  if (!isRecord(body)) return undefined;
  const { error, message } = body;
  if (typeof error === 'string') return error;
  const nested = isRecord(error) ? nonEmptyText(error.message) : undefined;
  if (nested !== undefined) return nested;
  if (emptyMessage === 'absent') return nonEmptyText(message);
  return typeof message === 'string' ? message : undefined;
}

export function extractBackendCode(body: unknown): string | undefined {
  return readNested(body, 'code');
}

export function extractIntegrationType(body: unknown): string | undefined {
  return readNested(body, 'integrationType');
}

/** `error.<member>` when `error` is a record holding a non-empty text there, else the top-level member. */
function readNested(body: unknown, member: 'code' | 'integrationType'): string | undefined {
  if (!isRecord(body)) return undefined;
  const nested = isRecord(body.error) ? nonEmptyText(body.error[member]) : undefined;
  if (nested !== undefined) return nested;
  const topLevel = body[member];
  return typeof topLevel === 'string' ? topLevel : undefined;
}

/** The body's `retryAfter` when it is a number. */
export function extractRetryAfter(body: unknown): number | undefined {
  return isRecord(body) && typeof body.retryAfter === 'number' ? body.retryAfter : undefined;
}
