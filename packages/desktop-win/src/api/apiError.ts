/**
 * `ApiError`: the one failure value of a backend request. The HTTP client (`api/client`) turns every
 * transport failure into it, so no other module knows the HTTP library or its error type.
 *
 * - `response` is set when the backend answered with an error status: `status`, the parsed body in
 *   `data` (the raw text when it was not JSON), and `headers` with lower-case names.
 * - Without `response` no answer came, and `code` says why: `ECONNABORTED` or `ETIMEDOUT` for a
 *   time-out, `ERR_CANCELED` for a cancellation, `ERR_NETWORK` (or the transport's own code) for the
 *   rest.
 * - `method` and `path` name the request (the path without its query). Its headers and body are
 *   never kept, so the value can be logged whole without leaking a token or a password.
 *
 * Everything else a caller needs is read from it by `failureStatus`/`describeFailure`
 * (`services/failureText`), `getErrorMessage` (`types/errors`) and `mapError` (`utils/errors`, the
 * home of every text the user sees for a failure).
 */
export interface ApiAnswer {
  status: number;
  data: unknown;
  headers: Readonly<Record<string, string>>;
}

export interface ApiErrorFields {
  method: string;
  path: string;
  response?: ApiAnswer;
  code?: string;
}

export class ApiError extends Error {
  override readonly name = 'ApiError';
  readonly method: string;
  readonly path: string;
  readonly response: ApiAnswer | undefined;
  readonly code: string | undefined;

  constructor(message: string, { method, path, response, code }: ApiErrorFields) {
    super(message);
    this.method = method;
    this.path = path;
    this.response = response;
    this.code = code;
  }

  /** The answer's HTTP status; undefined when no answer came. */
  get status(): number | undefined {
    return this.response?.status;
  }
}

export function isApiError(value: unknown): value is ApiError {
  return value instanceof ApiError;
}
