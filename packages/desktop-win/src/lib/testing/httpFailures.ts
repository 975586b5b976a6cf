/** HTTP client failures as axios builds them, for tests of code that reads them. */
import { AxiosError, AxiosHeaders, type InternalAxiosRequestConfig } from 'axios';

const config = (): InternalAxiosRequestConfig => ({ headers: new AxiosHeaders(), url: '/api/test' });

/** A failure with an answer. */
export function answeredFailure(status: number, data?: unknown, headers: Record<string, string> = {}): AxiosError {
  const requestConfig = config();
  return new AxiosError(`Request failed with status code ${status}`, AxiosError.ERR_BAD_RESPONSE, requestConfig, {}, {
    status,
    statusText: '',
    data,
    headers: AxiosHeaders.from(headers),
    config: requestConfig,
  });
}

/** A failure without an answer (network failure, time-out). */
export function unansweredFailure(message: string, code?: string): AxiosError {
  return new AxiosError(message, code, config(), {});
}
