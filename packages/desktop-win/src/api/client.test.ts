// @vitest-environment node
/**
 * The HTTP client against a real HTTP server on 127.0.0.1, with the session store behind a shell
 * double. Node's HTTP stack stands in for the webview's.
 */
import type { ServerResponse } from 'node:http';
import axios, { type AxiosInstance } from 'axios';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import {
  AUTH_REFRESHED_EVENT,
  AUTH_UNAUTHORIZED_EVENT,
  INTEGRATION_DISCONNECTED_EVENT,
} from '../lib/appEvents';
import { installSessionStore, storedPair, type SessionStoreDouble } from '../lib/testing/sessionStore';
import { sendJson, startLocalServer, type Handler, type LocalServer, type RecordedRequest } from '../lib/testing/localServer';
import { createApiClient } from './client';

const OLD_PAIR = storedPair('old-access', 'old-refresh');
const NEW_PAIR = storedPair('new-access', 'new-refresh');
const REFRESHED = { success: true, token: 'new-access', refreshToken: 'new-refresh', user: { id: 'u1' } };

let server: LocalServer | undefined;
let session: SessionStoreDouble;
let events: Array<{ type: string; detail: unknown }>;
let warn: ReturnType<typeof vi.spyOn>;

beforeEach(() => {
  const target = new EventTarget();
  events = [];
  for (const type of [AUTH_UNAUTHORIZED_EVENT, AUTH_REFRESHED_EVENT, INTEGRATION_DISCONNECTED_EVENT]) {
    target.addEventListener(type, (event) => events.push({ type, detail: (event as CustomEvent).detail }));
  }
  vi.stubGlobal('window', target);
  warn = vi.spyOn(console, 'warn').mockImplementation(() => undefined);
});

afterEach(async () => {
  session.restore();
  await server?.close();
  server = undefined;
  vi.unstubAllGlobals();
  vi.restoreAllMocks();
});

async function setUp(stored: string | null, handler: Handler): Promise<AxiosInstance> {
  session = installSessionStore(stored);
  server = await startLocalServer(handler);
  return createApiClient(server.origin);
}

const requestsTo = (path: string) => server!.requests.filter((request) => request.url === path);
const bearerOf = (request: RecordedRequest) => request.headers.authorization;
const eventTypes = () => events.map((event) => event.type);

/**
 * A backend whose `/api/` paths accept only the new token and whose refresh answer is held back until
 * `expected401s` requests have been turned away, so every 401 finds the refresh still running.
 */
function sessionBackend(expected401s: number, answerRefresh: (response: ServerResponse, request: RecordedRequest) => void): Handler {
  let turnedAway = 0;
  let allTurnedAway: () => void = () => undefined;
  const gate = new Promise<void>((resolve) => (allTurnedAway = resolve));
  return async (request, response) => {
    if (request.url === '/auth/refresh') {
      await gate;
      return answerRefresh(response, request);
    }
    if (bearerOf(request) === 'Bearer new-access') return sendJson(response, 200, { path: request.url });
    sendJson(response, 401, { error: 'Unauthorized' });
    if (++turnedAway === expected401s) allTurnedAway();
  };
}

describe('every request', () => {
  it.each([
    ['nothing stored', null, undefined],
    ['an empty stored text', '', undefined],
    ['a bare token', 'legacy-token', 'Bearer legacy-token'],
    ['a pair', OLD_PAIR, 'Bearer old-access'],
  ])('with %s carries the client header and the right bearer', async (_, stored, authorization) => {
    const client = await setUp(stored, (_request, response) => sendJson(response, 200, { ok: true }));
    await expect(client.post('/api/ping', {})).resolves.toMatchObject({ status: 200, data: { ok: true } });
    const [request] = server!.requests;
    expect(request?.headers['x-quorvane-client']).toBe('desktop-win');
    expect(request?.headers['content-type']).toBe('application/json');
    expect(bearerOf(request!)).toBe(authorization);
  });

  it('is not sent when the store cannot be read, and fails with the store text', async () => {
    const client = await setUp(OLD_PAIR, (_request, response) => sendJson(response, 200, {}));
    session.shell.handle('load_auth_token', () => {
      throw 'Failed to read auth token: the data does not decrypt';
    });
    await expect(client.get('/api/ping')).rejects.toBe('Failed to read auth token: the data does not decrypt');
    expect(server!.requests).toEqual([]);
    expect(events).toEqual([]);
  });

  it('fails unchanged when no answer comes, with no event', async () => {
    const client = await setUp(OLD_PAIR, (_request, response) => {
      response.socket?.destroy();
    });
    const error = await client.get('/api/ping').catch((failure: unknown) => failure);
    expect(axios.isAxiosError(error) && error.response).toBe(undefined);
    expect(session.text).toBe(OLD_PAIR);
    expect(events).toEqual([]);
  });
});

describe('a 401 answer', () => {
  it('is repaired by one refresh shared by simultaneous requests', async () => {
    const client = await setUp(OLD_PAIR, sessionBackend(2, (response) => sendJson(response, 200, REFRESHED)));

    const answers = await Promise.all([client.get('/api/one'), client.post('/api/two', { a: 1 })]);

    expect(answers.map((answer) => answer.data)).toEqual([{ path: '/api/one' }, { path: '/api/two' }]);
    const [refresh, ...extra] = requestsTo('/auth/refresh');
    expect(extra).toEqual([]);
    expect(refresh?.method).toBe('POST');
    expect(JSON.parse(refresh!.body)).toEqual({ refreshToken: 'old-refresh' });
    expect(refresh?.headers['content-type']).toBe('application/json');
    expect(refresh?.headers.authorization).toBeUndefined();
    expect(refresh?.headers['x-quorvane-client']).toBeUndefined();
    const resent = server!.requests.filter((request) => bearerOf(request) === 'Bearer new-access');
    expect(resent.map((request) => `${request.method} ${request.url} ${request.body}`).sort()).toEqual([
      'GET /api/one ',
      'POST /api/two {"a":1}',
    ]);
    expect(session.text).toBe(NEW_PAIR);
    expect(events).toEqual([{ type: AUTH_REFRESHED_EVENT, detail: { user: { id: 'u1' }, token: 'new-access' } }]);
  });

  it('sent by a storm of 50 requests costs exactly one refresh', async () => {
    const client = await setUp(OLD_PAIR, sessionBackend(50, (response) => sendJson(response, 200, REFRESHED)));
    const paths = Array.from({ length: 50 }, (_, index) => `/api/item/${index}`);

    const answers = await Promise.all(paths.map((path) => client.get(path)));

    expect(answers.map((answer) => answer.status)).toEqual(paths.map(() => 200));
    expect(requestsTo('/auth/refresh')).toHaveLength(1);
    const resent = server!.requests.filter((request) => bearerOf(request) === 'Bearer new-access');
    expect(resent.map((request) => request.url).sort()).toEqual([...paths].sort());
    expect(eventTypes()).toEqual([AUTH_REFRESHED_EVENT]);
  });

  it('on the re-sent request ends the session without a second refresh', async () => {
    const client = await setUp(OLD_PAIR, async (request, response) => {
      if (request.url === '/auth/refresh') return sendJson(response, 200, REFRESHED);
      sendJson(response, 401, { error: 'Still unauthorized' });
    });

    const error = await client.get('/api/one').catch((failure: unknown) => failure);

    expect(axios.isAxiosError(error) && [error.response?.status, error.response?.data]).toEqual([
      401,
      { error: 'Still unauthorized' },
    ]);
    expect(requestsTo('/auth/refresh')).toHaveLength(1);
    expect(requestsTo('/api/one').map(bearerOf)).toEqual(['Bearer old-access', 'Bearer new-access']);
    expect(session.text).toBeNull();
    expect(eventTypes()).toEqual([AUTH_REFRESHED_EVENT, AUTH_UNAUTHORIZED_EVENT]);
    expect(warn).toHaveBeenCalledWith('[API Client] 401 Unauthorized. Clearing token.');
  });

  it('stores nothing when the session ends while the refresh answer is on its way', async () => {
    let answerRefresh: () => void = () => undefined;
    let refreshAsked: () => void = () => undefined;
    const asked = new Promise<void>((resolve) => (refreshAsked = resolve));
    const client = await setUp(OLD_PAIR, (request, response) => {
      if (request.url !== '/auth/refresh') return sendJson(response, 401, { error: 'Unauthorized' });
      answerRefresh = () => sendJson(response, 200, REFRESHED);
      refreshAsked();
    });
    const pending = client.get('/api/one').catch((failure: unknown) => failure);
    await asked;

    await session.shell.invoke('clear_auth_token'); // the user signs out meanwhile
    answerRefresh();
    const error = await pending;

    expect(axios.isAxiosError(error) && error.response?.status).toBe(401);
    expect(session.text).toBeNull();
    expect(eventTypes()).toEqual([]);
    expect(requestsTo('/api/one')).toHaveLength(1);
  });

  it.each([
    ['nothing is stored (a wrong password at sign-in)', null],
    ['only a bare token is stored', 'legacy-token'],
  ])('ends the session without a refresh when %s', async (_, stored) => {
    const body = { error: { code: 'INVALID_CREDENTIALS', message: 'Wrong email or password' } };
    const client = await setUp(stored, (_request, response) => sendJson(response, 401, body));

    const error = await client.post('/auth/login', { email: 'a@b.co', password: 'x' }).catch((failure: unknown) => failure);

    expect(axios.isAxiosError(error) && [error.response?.status, error.response?.data]).toEqual([401, body]);
    expect(requestsTo('/auth/refresh')).toEqual([]);
    expect(session.shell.calls.map((call) => call.cmd)).toContain('clear_auth_token');
    expect(session.text).toBeNull();
    expect(eventTypes()).toEqual([AUTH_UNAUTHORIZED_EVENT]);
    expect(warn).toHaveBeenCalledWith('[API Client] Refresh failed. Clearing token.');
  });

  it.each<[string, (response: ServerResponse) => void]>([
    ['an answer without refreshToken', (response) => sendJson(response, 200, { success: true, token: 'new-access' })],
    ['an empty token', (response) => sendJson(response, 200, { ...REFRESHED, token: '' })],
    ['a body that is not an object', (response) => sendJson(response, 200, ['new-access', 'new-refresh'])],
    ['a 401 refusal', (response) => sendJson(response, 401, { error: 'Refresh token revoked' })],
    ['a 400 refusal', (response) => sendJson(response, 400, { error: 'Refresh token is required' })],
  ])('ends the session when the refresh gets %s', async (_, answerRefresh) => {
    const client = await setUp(OLD_PAIR, sessionBackend(2, answerRefresh));

    const failures = await Promise.all([
      client.get('/api/one').catch((failure: unknown) => failure),
      client.get('/api/two').catch((failure: unknown) => failure),
    ]);

    for (const [index, failure] of failures.entries()) {
      expect(axios.isAxiosError(failure) && [failure.response?.status, failure.config?.url]).toEqual([
        401,
        ['/api/one', '/api/two'][index],
      ]);
    }
    expect(requestsTo('/auth/refresh')).toHaveLength(1);
    expect(session.text).toBeNull();
    expect(eventTypes()).toEqual([AUTH_UNAUTHORIZED_EVENT, AUTH_UNAUTHORIZED_EVENT]);
  });

  it.each<[string, (response: ServerResponse) => void, number | undefined]>([
    ['no answer', (response) => void response.socket?.destroy(), undefined],
    ['a 502', (response) => sendJson(response, 502, { error: 'Bad gateway' }), 502],
    ['a 503', (response) => sendJson(response, 503, { error: 'Maintenance' }), 503],
  ])('keeps the session when the refresh gets %s, and fails the waiting requests with it', async (_, answerRefresh, status) => {
    const client = await setUp(OLD_PAIR, sessionBackend(2, answerRefresh));

    const failures = await Promise.all([
      client.get('/api/one').catch((failure: unknown) => failure),
      client.get('/api/two').catch((failure: unknown) => failure),
    ]);

    expect(failures[0]).toBe(failures[1]);
    const failure = failures[0];
    expect(axios.isAxiosError(failure) && [failure.config?.url, failure.response?.status]).toEqual(['/auth/refresh', status]);
    expect(session.text).toBe(OLD_PAIR);
    expect(session.shell.calls.map((call) => call.cmd)).not.toContain('clear_auth_token');
    expect(events).toEqual([]);
    expect(requestsTo('/api/one')).toHaveLength(1);
    for (const exposed of [JSON.stringify(warn.mock.calls), JSON.stringify(axios.isAxiosError(failure) && failure.config)]) {
      expect(exposed).not.toContain('old-refresh');
    }
  });

  it('starts a fresh refresh once a failed one has settled', async () => {
    let refreshAttempts = 0;
    const client = await setUp(OLD_PAIR, (request, response) => {
      if (request.url === '/auth/refresh') {
        return ++refreshAttempts === 1 ? sendJson(response, 503, {}) : sendJson(response, 200, REFRESHED);
      }
      if (bearerOf(request) === 'Bearer new-access') return sendJson(response, 200, { ok: true });
      sendJson(response, 401, {});
    });

    await expect(client.get('/api/one')).rejects.toMatchObject({ response: { status: 503 } });
    await expect(client.get('/api/one')).resolves.toMatchObject({ data: { ok: true } });
    expect(refreshAttempts).toBe(2);
    expect(session.text).toBe(NEW_PAIR);
  });

  it('fails with the store text when the new pair cannot be saved, and keeps the session', async () => {
    const client = await setUp(OLD_PAIR, sessionBackend(1, (response) => sendJson(response, 200, REFRESHED)));
    session.shell.handle('save_auth_token', () => {
      throw 'Failed to save auth token: disk full';
    });

    await expect(client.get('/api/one')).rejects.toBe('Failed to save auth token: disk full');
    expect(session.text).toBe(OLD_PAIR);
    expect(events).toEqual([]);
  });

  it('fails with the store text when the refresh token cannot be read', async () => {
    const client = await setUp(OLD_PAIR, (_request, response) => sendJson(response, 401, {}));
    let reads = 0;
    session.shell.handle('load_auth_token', () => {
      if (++reads > 1) throw 'Failed to read auth token: gone';
      return OLD_PAIR;
    });

    await expect(client.get('/api/one')).rejects.toBe('Failed to read auth token: gone');
    expect(requestsTo('/auth/refresh')).toEqual([]);
    expect(events).toEqual([]);
  });

  it('fails with the store text when the session cannot be cleared, and announces nothing', async () => {
    const client = await setUp(null, (_request, response) => sendJson(response, 401, {}));
    session.shell.handle('clear_auth_token', () => {
      throw 'Failed to clear auth token: access denied';
    });

    await expect(client.get('/api/one')).rejects.toBe('Failed to clear auth token: access denied');
    expect(events).toEqual([]);
  });
});

describe('other failed answers', () => {
  it.each([
    ['a lost integration with a type', { error: { code: 'INTEGRATION_DISCONNECTED', integrationType: 'ASANA' } }, [
      { type: INTEGRATION_DISCONNECTED_EVENT, detail: { integrationType: 'ASANA', source: 'api' } },
    ]],
    ['a lost integration without a type', { error: { code: 'INTEGRATION_DISCONNECTED' } }, []],
    ['a lost integration with an empty type', { error: { code: 'INTEGRATION_DISCONNECTED', integrationType: '' } }, []],
    ['a tool that is not connected', { error: { code: 'INTEGRATION_NOT_CONNECTED', integrationType: 'ASANA' } }, []],
    ['the code at the top level only', { code: 'INTEGRATION_DISCONNECTED', integrationType: 'ASANA' }, []],
    ['a list for a body', [{ error: { code: 'INTEGRATION_DISCONNECTED' } }], []],
  ])('a 409 with %s reaches the caller, leaving the session alone', async (_, body, expectedEvents) => {
    const client = await setUp(OLD_PAIR, (_request, response) => sendJson(response, 409, body));

    await expect(client.get('/api/tasks')).rejects.toMatchObject({ response: { status: 409, data: body } });
    expect(events).toEqual(expectedEvents);
    expect(session.text).toBe(OLD_PAIR);
    expect(requestsTo('/auth/refresh')).toEqual([]);
  });

  it.each([
    [403, '[API Client] 403 Forbidden.'],
    [429, '[API Client] 429 Rate Limit Exceeded.'],
    [500, undefined],
    [418, undefined],
  ])('a %i reaches the caller unchanged', async (status, warning) => {
    const client = await setUp(OLD_PAIR, (_request, response) => sendJson(response, status, { error: 'nope' }, { 'retry-after': '30' }));

    const error = await client.get('/api/tasks').catch((failure: unknown) => failure);

    expect(axios.isAxiosError(error) && [error.response?.status, error.response?.headers['retry-after']]).toEqual([status, '30']);
    expect(warn.mock.calls).toEqual(warning ? [[warning]] : []);
    expect(session.text).toBe(OLD_PAIR);
    expect(events).toEqual([]);
  });
});
