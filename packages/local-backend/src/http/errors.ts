/**
 * Failures a handler can raise on purpose. Each becomes a JSON error answer in the shape clients read:
 * `{ success: false, error: { code, message, ... } }`.
 */
export class HttpError extends Error {
  constructor(
    readonly status: number,
    readonly code: string,
    message: string,
    /** Extra members of `error` (for instance `integrationType`). */
    readonly details: Record<string, unknown> = {},
    /** Extra top-level members of the body (for instance `verificationRequired`). */
    readonly top: Record<string, unknown> = {},
  ) {
    super(message);
  }

  body(): Record<string, unknown> {
    return {
      success: false,
      ...this.top,
      error: { code: this.code, message: this.message, ...this.details },
    };
  }
}

export const badRequest = (message: string, code = 'BAD_REQUEST') => new HttpError(400, code, message);
export const notFound = (message: string, code = 'NOT_FOUND') => new HttpError(404, code, message);
