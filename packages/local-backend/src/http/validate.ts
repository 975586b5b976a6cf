/**
 * Checks request input against a contract schema. A failure answers 400 with the schema's own
 * message for the first problem, as the service's backend does, and lists every problem.
 */
import { HttpError } from './errors.js';

interface Issue {
  path: PropertyKey[];
  message: string;
  code?: string;
}

/** Any schema with zod's `safeParse`, whichever copy of the library built it. */
export interface SchemaLike<T> {
  safeParse(data: unknown): { success: true; data: T } | { success: false; error: { issues: Issue[] } };
}

export function validate<T>(schema: SchemaLike<T>, input: unknown): T {
  const result = schema.safeParse(input);
  if (result.success) return result.data;
  const issues = result.error.issues.map((issue) => ({
    path: issue.path.map(String).join('.'),
    message: issue.message,
    code: issue.code,
  }));
  throw new HttpError(400, 'VALIDATION_ERROR', issues[0]?.message ?? 'Invalid request', { issues });
}
