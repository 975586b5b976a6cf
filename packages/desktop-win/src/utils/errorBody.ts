/** Readings of a backend error body: `error` as a text or as a record, or members at the top level. */
import { isRecord } from './isRecord';

/** An error body as `mapError` reads it. */
export interface ApiErrorBody {
  error?: string | { code?: string; message?: string; integrationType?: string };
  message?: string;
  code?: string;
  integrationType?: string;
  /** Seconds. */
  retryAfter?: number;
}

function nonEmptyText(value: unknown): string | undefined {
  return typeof value === 'string' && value !== '' ? value : undefined;
}

/** The backend's own words: `error` as a text, else `error.message`, else `message`. */
export function extractRawMessage(body: unknown): string | undefined {
  if (!isRecord(body)) return undefined;
  const { error, message } = body;
  if (typeof error === 'string') return error;
  return (isRecord(error) ? nonEmptyText(error.message) : undefined) ?? nonEmptyText(message);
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
