/**
 * A scripted backend on 127.0.0.1 for component tests: each test says how the routes it uses
 * answer. It answers CORS like the real backend, since the page's origin differs from it.
 */
import { afterAll, beforeAll, beforeEach } from 'vitest';
import { apiClient } from '../../api/client';
import { startLocalServer, type LocalServer, type RecordedRequest } from '../../lib/testing/localServer';

export interface Reply {
  status?: number;
  json?: unknown;
  /** Never answers, like a backend that has gone silent. */
  hang?: boolean;
  /** Closes the connection without an answer, like a network that broke. */
  drop?: boolean;
  /** Waits for this promise before answering. */
  after?: Promise<unknown>;
}

type Route = Reply | ((request: RecordedRequest) => Reply);

export interface ScriptedBackend {
  origin: string;
  /** Every request but the CORS preflights, in order. */
  readonly requests: RecordedRequest[];
  answer(method: string, path: string, route: Route): void;
  /** The requests to one route. */
  requestsTo(method: string, path: string): RecordedRequest[];
  reset(): void;
  close(): Promise<void>;
}

export async function startScriptedBackend(): Promise<ScriptedBackend> {
  const routes = new Map<string, Route>();
  const backend: LocalServer = await startLocalServer(async (request, response) => {
    response.setHeader('Access-Control-Allow-Origin', request.headers.origin ?? '*');
    response.setHeader('Access-Control-Allow-Headers', 'content-type, authorization, x-quorvane-client');
    response.setHeader('Access-Control-Allow-Methods', 'GET, POST, PUT');
    if (request.method === 'OPTIONS') {
      response.writeHead(204).end();
      return;
    }
    const route = routes.get(`${request.method} ${request.url.split('?')[0]}`);
    const reply =
      typeof route === 'function' ? route(request) : (route ?? { status: 404, json: { error: 'Not found' } });
    if (reply.hang) return;
    await reply.after;
    if (reply.drop) {
      response.socket?.destroy();
      return;
    }
    response.writeHead(reply.status ?? 200, { 'Content-Type': 'application/json' });
    response.end(reply.json === undefined ? '' : JSON.stringify(reply.json));
  });
  const requests = () => backend.requests.filter((request) => request.method !== 'OPTIONS');
  return {
    origin: backend.origin,
    get requests() {
      return requests();
    },
    answer(method, path, route) {
      routes.set(`${method} ${path}`, route);
    },
    requestsTo(method, path) {
      return requests().filter((request) => request.method === method && request.url.split('?')[0] === path);
    },
    reset() {
      routes.clear();
      backend.requests.length = 0;
    },
    close: () => backend.close(),
  };
}

/** A user as the backend sends it. */
export function wireUser(overrides: Record<string, unknown> = {}): Record<string, unknown> {
  return {
    id: 'u-1',
    email: 'ana.lima@example.com',
    name: 'Ana Lima',
    picture: null,
    isAdmin: false,
    turboMode: false,
    hasPassword: true,
    createdAt: '2025-01-02T03:04:05.000Z',
    ...overrides,
  };
}

/** The address of a port that was free a moment ago: nothing answers there. */
export async function unreachableOrigin(): Promise<string> {
  const probe = await startLocalServer(() => undefined);
  await probe.close();
  return probe.origin;
}

/**
 * One scripted backend for the calling test file: started before its tests, reset and made the
 * `apiClient` base before each one, closed after them. Call it inside `describe`.
 */
export function useScriptedBackend(): ScriptedBackend {
  let current: ScriptedBackend | undefined;
  beforeAll(async () => {
    current = await startScriptedBackend();
  });
  afterAll(() => current?.close());
  beforeEach(() => {
    running().reset();
    apiClient.defaults.baseURL = running().origin;
  });

  function running(): ScriptedBackend {
    if (!current) throw new Error('the scripted backend is not running');
    return current;
  }
  return {
    get origin() {
      return running().origin;
    },
    get requests() {
      return running().requests;
    },
    answer: (method, path, route) => running().answer(method, path, route),
    requestsTo: (method, path) => running().requestsTo(method, path),
    reset: () => running().reset(),
    close: () => running().close(),
  };
}
