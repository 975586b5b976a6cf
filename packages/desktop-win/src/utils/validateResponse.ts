/**
 * Checks a backend answer against its contract schema. A mismatch never reaches the user: it is
 * reported as a warning and the caller goes on with the raw payload.
 */
import { reportContractMismatch } from '../lib/crashReporting';
import { isRecord } from './isRecord';

interface SchemaIssueLike {
  path: ReadonlyArray<PropertyKey>;
  message: string;
  code: string;
}

/** Any schema with `safeParse`, whatever version of the schema library built it. */
interface SchemaLike<Output = unknown> {
  safeParse(
    data: unknown,
  ): { success: true; data: Output } | { success: false; error: { issues: ReadonlyArray<SchemaIssueLike> } };
}

interface ValidateContext {
  /** The endpoint path of the answer. */
  path: string;
}

/** The schema's output when the payload passes; otherwise the payload unchanged, after one report. */
export function validateResponse<Output>(
  schema: SchemaLike<Output>,
  payload: unknown,
  context: ValidateContext,
): Output {
  let issues: ReadonlyArray<SchemaIssueLike>;
  try {
    const result = schema.safeParse(payload);
    if (result.success) return result.data;
    issues = result.error.issues;
  } catch (error) {
    // A schema that cannot even run on this payload is drift too.
    const message = error instanceof Error ? error.message : 'The schema could not check this answer';
    issues = [{ path: [], message, code: 'exception' }];
  }
  reportContractMismatch({
    path: context.path,
    issues: issues.map((issue) => ({
      path: issue.path.map(String).join('.'),
      message: issue.message,
      code: issue.code,
    })),
    receivedKeys: isRecord(payload) ? Object.keys(payload) : null,
  });
  return payload as Output;
}
