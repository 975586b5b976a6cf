/** Starting a stand-in per test file and talking to it over real HTTP on 127.0.0.1. */
import { afterAll, beforeAll } from 'vitest';
import { AdminClient, startLocalBackend, type LocalBackend, type LocalBackendOptions } from '../src/index.js';

/** A parsed answer. `body` is loosely typed on purpose: tests read whatever members they assert on. */
export interface Answer {
  status: number;
  headers: Headers;
  // eslint-disable-next-line @typescript-eslint/no-explicit-any -- assertions navigate arbitrary JSON answers
  body: any;
}

export interface CallOptions {
  json?: unknown;
  token?: string;
  headers?: Record<string, string>;
  body?: RequestInit['body'];
}

export class Api {
  constructor(readonly url: string) {}

  async call(method: string, path: string, options: CallOptions = {}): Promise<Answer> {
    const headers: Record<string, string> = { 'x-quorvane-client': 'desktop-win', ...options.headers };
    if (options.token) headers.authorization = `Bearer ${options.token}`;
    let body = options.body;
    if (options.json !== undefined) {
      headers['content-type'] ??= 'application/json';
      body = JSON.stringify(options.json);
    }
    const response = await fetch(this.url + path, { method, headers, body, redirect: 'manual' });
    const text = await response.text();
    const isJson = response.headers.get('content-type')?.includes('json') ?? false;
    return { status: response.status, headers: response.headers, body: isJson ? JSON.parse(text) : text };
  }

  get = (path: string, options?: CallOptions) => this.call('GET', path, options);
  post = (path: string, options?: CallOptions) => this.call('POST', path, options);
  put = (path: string, options?: CallOptions) => this.call('PUT', path, options);
}

export interface Harness {
  backend: LocalBackend;
  api: Api;
  admin: AdminClient;
}

/** One backend for the file, started before its tests and closed after them. */
export function useBackend(options: LocalBackendOptions = {}): Harness {
  const harness = {} as Harness;
  beforeAll(async () => {
    harness.backend = await startLocalBackend({ admin: true, ...options });
    harness.api = new Api(harness.backend.url);
    harness.admin = new AdminClient(harness.backend.url);
  });
  afterAll(() => harness.backend?.close());
  return harness;
}

let counter = 0;
/** A fresh address per call, so tests in one file never share an account. */
export function uniqueEmail(label = 'user'): string {
  counter += 1;
  return `${label}.${process.pid}.${counter}@example.com`;
}

/** Resolves with the promise, or fails once `ms` have passed without it. */
export function within<T>(ms: number, promise: Promise<T>, what: string): Promise<T> {
  let timer: NodeJS.Timeout;
  const timeout = new Promise<never>((_, reject) => {
    timer = setTimeout(() => reject(new Error(`${what} did not happen within ${ms} ms`)), ms);
  });
  return Promise.race([promise, timeout]).finally(() => clearTimeout(timer));
}
