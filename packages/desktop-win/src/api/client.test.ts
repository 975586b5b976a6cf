// @vitest-environment node
/**
 * The HTTP client against a real HTTP server on 127.0.0.1, with the session store behind a shell
 * double. Node's HTTP stack stands in for the webview's.
 */
import type { ServerResponse } from 'node:http';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import {
  AUTH_REFRESHED_EVENT,
  AUTH_UNAUTHORIZED_EVENT,
  INTEGRATION_DISCONNECTED_EVENT,
  SESSION_NOT_SAVED_EVENT,
} from '../lib/appEvents';
import { installSessionStore, storedPair, type SessionStoreDouble } from '../lib/testing/sessionStore';
import {
  sendJson,
  startLocalServer,
  type Handler,
  type LocalServer,
  type RecordedRequest,
} from '../lib/testing/localServer';
import { describeFailure } from '../services/failureText';
import { clearAuthToken, getAuthToken, readSessionAhead, setTokenPair } from '../services/tokenStore';
import { ApiError, isApiError } from './apiError';
import { createApiClient, type ApiClient } from './client';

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

async function setUp(stored: string | null, handler: Handler): Promise<ApiClient> {
  session = installSessionStore(stored);
  server = await startLocalServer(handler);
  return createApiClient(server.origin);
}

const requestsTo = (path: string) => server!.requests.filter((request) => request.url === path);
const bearerOf = (request: RecordedRequest) => request.headers.authorization;
const eventTypes = () => events.map((event) => event.type);
const failureOf = (pending: Promise<unknown>) =>
  pending.then(
    () => 'no failure',
    (failure: unknown) => failure,
  );
/** Status and path of a backend failure; anything else as it is. */
const seen = (failure: unknown) => (isApiError(failure) ? [failure.status, failure.path] : failure);

/**
 * A backend whose `/api/` paths accept only the new token and whose refresh answer is held back until
 * `expected401s` requests have been turned away, so every 401 finds the refresh still running.
 */
function sessionBackend(
  expected401s: number,
  answerRefresh: (response: ServerResponse, request: RecordedRequest) => void,
): Handler {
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

  it('fails with a failure value without an answer when none comes, with no event', async () => {
    const client = await setUp(OLD_PAIR, (_request, response) => {
      response.socket?.destroy();
    });
    const error = await failureOf(client.get('/api/ping?q=1'));
    expect(error).toBeInstanceOf(ApiError);
    expect(error).toMatchObject({ method: 'GET', path: '/api/ping', response: undefined, code: expect.any(String) });
    expect(session.text).toBe(OLD_PAIR);
    expect(events).toEqual([]);
  });

  it('fails with a value that holds neither the bearer token nor the body, and no query', async () => {
    const client = await setUp(OLD_PAIR, (_request, response) =>
      sendJson(response, 500, { error: 'Boom' }, { 'X-Trace': 't-1' }),
    );

    const error = await failureOf(client.post('/api/echo?token=SECRET-QUERY', { password: 'SECRET-PASSWORD' }));

    expect(error).toMatchObject({
      name: 'ApiError',
      method: 'POST',
      path: '/api/echo',
      message: 'Request failed with status code 500',
      response: { status: 500, data: { error: 'Boom' }, headers: expect.objectContaining({ 'x-trace': 't-1' }) },
    });
    for (const exposed of [JSON.stringify(error), describeFailure(error), String(error)]) {
      expect(exposed).not.toMatch(/SECRET|old-access/);
    }
  });
});

describe('a 401 answer', () => {
  it('is repaired by one refresh shared by simultaneous requests', async () => {
    const client = await setUp(
      OLD_PAIR,
      sessionBackend(2, (response) => sendJson(response, 200, REFRESHED)),
    );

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

  it('takes the session read ahead for its first send, and reads the refreshed pair for its re-send', async () => {
    const client = await setUp(
      OLD_PAIR,
      sessionBackend(1, (response) => sendJson(response, 200, REFRESHED)),
    );
    const ahead = readSessionAhead();
    const sessionRead = vi.fn(ahead);
    const reads = () => session.shell.calls.filter((call) => call.cmd === 'load_auth_token').length;
    await ahead();
    const readsBefore = reads();

    await expect(client.get('/api/one', { sessionRead })).resolves.toMatchObject({ data: { path: '/api/one' } });

    expect(sessionRead).toHaveBeenCalledOnce();
    expect(server!.requests.filter((request) => request.url === '/api/one').map(bearerOf)).toEqual([
      'Bearer old-access',
      'Bearer new-access',
    ]);
    // The repair's read of the session, the refresh's of its token and the re-send's own: the first
    // send read nothing itself.
    expect(reads() - readsBefore).toBe(3);
  });

  it('sent by a storm of 50 requests costs exactly one refresh', async () => {
    const client = await setUp(
      OLD_PAIR,
      sessionBackend(50, (response) => sendJson(response, 200, REFRESHED)),
    );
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

    const error = await failureOf(client.get('/api/one'));

    expect(isApiError(error) && [error.status, error.response?.data]).toEqual([401, { error: 'Still unauthorized' }]);
    expect(requestsTo('/auth/refresh')).toHaveLength(1);
    expect(requestsTo('/api/one').map(bearerOf)).toEqual(['Bearer old-access', 'Bearer new-access']);
    expect(session.text).toBeNull();
    expect(eventTypes()).toEqual([AUTH_REFRESHED_EVENT, AUTH_UNAUTHORIZED_EVENT]);
    expect(warn).toHaveBeenCalledWith('[API Client] 401 Unauthorized. Clearing token.');
  });

  it.each([
    ['nothing is stored', null],
    ['only a bare token is stored', 'legacy-token'],
  ])('ends the session without a refresh when %s', async (_, stored) => {
    const client = await setUp(stored, (_request, response) => sendJson(response, 401, { error: 'Unauthorized' }));

    expect(seen(await failureOf(client.get('/api/one')))).toEqual([401, '/api/one']);
    expect(requestsTo('/auth/refresh')).toEqual([]);
    expect(session.text).toBeNull();
    expect(eventTypes()).toEqual([AUTH_UNAUTHORIZED_EVENT]);
    expect(warn).toHaveBeenCalledWith('[API Client] Refresh failed. Clearing token.');
  });

  it.each<[string, (response: ServerResponse) => void]>([
    ['an answer without refreshToken', (response) => sendJson(response, 200, { success: true, token: 'new-access' })],
    ['an empty token', (response) => sendJson(response, 200, { ...REFRESHED, token: '' })],
    ['a body that is not an object', (response) => sendJson(response, 200, ['new-access', 'new-refresh'])],
    ['a 401 refusal', (response) => sendJson(response, 401, { error: 'Refresh token revoked' })],
    ['a 403 refusal', (response) => sendJson(response, 403, { error: 'Account suspended' })],
    ['a 400 refusal of a malformed token', (response) => sendJson(response, 400, { error: 'Invalid refresh token' })],
  ])('ends the session once when the refresh gets %s', async (_, answerRefresh) => {
    const client = await setUp(OLD_PAIR, sessionBackend(2, answerRefresh));

    const failures = await Promise.all([failureOf(client.get('/api/one')), failureOf(client.get('/api/two'))]);

    expect(failures.map(seen)).toEqual([
      [401, '/api/one'],
      [401, '/api/two'],
    ]);
    expect(requestsTo('/auth/refresh')).toHaveLength(1);
    expect(session.text).toBeNull();
    expect(eventTypes()).toEqual([AUTH_UNAUTHORIZED_EVENT]);
  });

  it.each<[string, (response: ServerResponse) => void, number | undefined]>([
    ['no answer', (response) => void response.socket?.destroy(), undefined],
    ['a time-out answer (408)', (response) => sendJson(response, 408, { error: 'Request Timeout' }), 408],
    ['a rate limit (429)', (response) => sendJson(response, 429, { error: 'Slow down' }, { 'retry-after': '30' }), 429],
    ['a 502', (response) => sendJson(response, 502, { error: 'Bad gateway' }), 502],
    ['a 503', (response) => sendJson(response, 503, { error: 'Maintenance' }), 503],
  ])(
    'keeps the session when the refresh gets %s, and fails the waiting requests with it',
    async (_, answerRefresh, status) => {
      const client = await setUp(OLD_PAIR, sessionBackend(2, answerRefresh));

      const failures = await Promise.all([failureOf(client.get('/api/one')), failureOf(client.get('/api/two'))]);

      expect(session.text).toBe(OLD_PAIR);
      expect(failures[0]).toBe(failures[1]);
      const failure = failures[0];
      expect(isApiError(failure) && [failure.path, failure.status]).toEqual(['/auth/refresh', status]);
      expect(session.shell.calls.map((call) => call.cmd)).not.toContain('clear_auth_token');
      expect(events).toEqual([]);
      expect(requestsTo('/api/one')).toHaveLength(1);
      for (const exposed of [JSON.stringify(warn.mock.calls), JSON.stringify(failure)]) {
        expect(exposed).not.toContain('old-refresh');
      }
    },
  );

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

  it('keeps the new pair for this run when it cannot be saved, says so, and goes on with it', async () => {
    const client = await setUp(
      OLD_PAIR,
      sessionBackend(1, (response) => sendJson(response, 200, REFRESHED)),
    );
    session.shell.handle('save_auth_token', () => {
      throw 'Failed to persist auth token: No space left on device (os error 28)';
    });
    const notices: string[] = [];
    window.addEventListener(SESSION_NOT_SAVED_EVENT, (event) => notices.push(event.detail));

    await expect(client.get('/api/one')).resolves.toMatchObject({ status: 200 });
    expect(session.text).toBe(OLD_PAIR);
    expect(notices).toEqual([
      'Your sign-in could not be saved (the disk is full). You stay signed in until you close Quorvane.',
    ]);
    expect(eventTypes()).toEqual([AUTH_REFRESHED_EVENT]);
    // The spent refresh token in the store is never used again: the kept pair serves the next request.
    await expect(client.get('/api/two')).resolves.toMatchObject({ status: 200 });
    expect(bearerOf(requestsTo('/api/two')[0]!)).toBe('Bearer new-access');
    expect(requestsTo('/auth/refresh')).toHaveLength(1);
    // Signing out drops the kept pair with the session.
    await clearAuthToken();
    expect(await getAuthToken()).toBeNull();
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

/** Resolves when `open` is called; `opened` is that promise. */
function latch(): { opened: Promise<void>; open: () => void } {
  let open = () => undefined as void;
  const opened = new Promise<void>((resolve) => (open = resolve));
  return { opened, open };
}

const A_PAIR = storedPair('a-access', 'a-refresh');
const B_PAIR = storedPair('b-access', 'b-refresh');
const A_REFRESHED = { success: true, token: 'a2-access', refreshToken: 'a2-refresh', user: { id: 'a' } };
const B_REFRESHED = { success: true, token: 'b2-access', refreshToken: 'b2-refresh', user: { id: 'b' } };

/** The user signs out (what sign-out does to the store), then B signs in. */
async function switchToB(): Promise<void> {
  await clearAuthToken();
  await setTokenPair('b-access', 'b-refresh');
}

describe('a request bound to the session that sent it', () => {
  it("is never re-sent with the next account's token when its 401 arrives after a switch", async () => {
    const answerA = latch();
    const reachedA = latch();
    const client = await setUp(A_PAIR, async (request, response) => {
      if (request.url === '/auth/refresh') {
        const body = JSON.parse(request.body) as { refreshToken: string };
        return sendJson(response, 200, body.refreshToken === 'b-refresh' ? B_REFRESHED : A_REFRESHED);
      }
      if (bearerOf(request) === 'Bearer a-access') {
        reachedA.open();
        await answerA.opened;
        return sendJson(response, 401, { error: 'Session revoked' });
      }
      sendJson(response, 201, { created: true });
    });
    await setTokenPair('a-access', 'a-refresh');

    const pending = failureOf(client.post('/api/tasks/create-integration', { title: "A's task" }));
    await reachedA.opened;
    await switchToB();
    answerA.open();

    const failure = await pending;
    expect(requestsTo('/api/tasks/create-integration').map(bearerOf)).toEqual(['Bearer a-access']);
    expect(requestsTo('/auth/refresh')).toEqual([]);
    expect(session.text).toBe(B_PAIR);
    expect(events).toEqual([]);
    expect(seen(failure)).toEqual([401, '/api/tasks/create-integration']);
  });

  it.each<[string, (response: ServerResponse) => void]>([
    ['refused', (response) => sendJson(response, 401, { error: 'Refresh token revoked' })],
    ['answered with a new pair', (response) => sendJson(response, 200, A_REFRESHED)],
  ])(
    "leaves the next account signed in when the old session's refresh is %s after a switch",
    async (_, answerRefresh) => {
      const refreshAsked = latch();
      const answer = latch();
      const client = await setUp(A_PAIR, async (request, response) => {
        if (request.url === '/auth/refresh') {
          refreshAsked.open();
          await answer.opened;
          return answerRefresh(response);
        }
        sendJson(response, 401, { error: 'Unauthorized' });
      });
      await setTokenPair('a-access', 'a-refresh');

      const pending = failureOf(client.get('/api/one'));
      await refreshAsked.opened;
      await switchToB();
      answer.open();

      const failure = await pending;
      expect(session.text).toBe(B_PAIR);
      expect(events).toEqual([]);
      expect(requestsTo('/api/one')).toHaveLength(1);
      expect(seen(failure)).toEqual([401, '/api/one']);
    },
  );

  type Moment = (signOut: () => Promise<void>) => Handler;
  const refusingApi = (response: ServerResponse, request: RecordedRequest) =>
    bearerOf(request) === 'Bearer a2-access' ? sendJson(response, 200, { ok: true }) : sendJson(response, 401, {});

  it.each<[string, Moment]>([
    [
      'while the refresh token is being read',
      (signOut) => (request, response) => {
        if (request.url === '/auth/refresh') return sendJson(response, 200, A_REFRESHED);
        // The next store read is the repair's: sign out while it is on its way.
        const read = session.hold('load_auth_token');
        void read.reached.then(signOut).then(read.release);
        refusingApi(response, request);
      },
    ],
    [
      'while the refresh answer is on its way',
      (signOut) => async (request, response) => {
        if (request.url !== '/auth/refresh') return refusingApi(response, request);
        await signOut();
        sendJson(response, 200, A_REFRESHED);
      },
    ],
    [
      'while the new pair is being written',
      (signOut) => (request, response) => {
        if (request.url !== '/auth/refresh') return refusingApi(response, request);
        const write = session.hold('save_auth_token');
        // The clear is asked for while the save is on its way, and must land after it.
        void write.reached.then(() => {
          const cleared = signOut();
          write.release();
          return cleared;
        });
        sendJson(response, 200, A_REFRESHED);
      },
    ],
    [
      'after the new pair is stored, before the request goes out again',
      (signOut) => (request, response) => {
        if (request.url !== '/auth/refresh') return refusingApi(response, request);
        window.addEventListener(
          AUTH_REFRESHED_EVENT,
          () => {
            const read = session.hold('load_auth_token');
            void read.reached.then(signOut).then(read.release);
          },
          { once: true },
        );
        sendJson(response, 200, A_REFRESHED);
      },
    ],
  ])('leaves the store empty after a sign-out %s', async (_, moment) => {
    let signedOut: Promise<void> | undefined;
    const signOut = () => (signedOut = clearAuthToken());
    const client = await setUp(
      A_PAIR,
      moment(() => signOut()),
    );
    await setTokenPair('a-access', 'a-refresh');

    const failure = await failureOf(client.get('/api/one'));
    await signedOut;

    expect(session.text).toBeNull();
    expect(requestsTo('/api/one').map(bearerOf)).toEqual(['Bearer a-access']);
    expect(eventTypes()).not.toContain(AUTH_UNAUTHORIZED_EVENT);
    expect(warn).not.toHaveBeenCalledWith(expect.stringContaining('Clearing token'));
    expect(seen(failure)).toEqual([401, '/api/one']);
  });

  it('goes out again without a second refresh when a refresh finished after it was sent', async () => {
    const refreshed = latch();
    const client = await setUp(OLD_PAIR, async (request, response) => {
      if (request.url === '/auth/refresh') {
        sendJson(response, 200, REFRESHED);
        return refreshed.open();
      }
      if (bearerOf(request) === 'Bearer new-access') return sendJson(response, 200, { path: request.url });
      // The second request's 401 arrives only once the first one's refresh has settled.
      if (request.url === '/api/late') await refreshed.opened;
      sendJson(response, 401, {});
    });

    const early = client.get('/api/early');
    await refreshed.opened;
    const answers = await Promise.all([early, client.get('/api/late')]);

    expect(answers.map((answer) => answer.data)).toEqual([{ path: '/api/early' }, { path: '/api/late' }]);
    expect(requestsTo('/auth/refresh')).toHaveLength(1);
  });
});

describe('a credential request', () => {
  it.each([
    ['a wrong password at sign-in', 'POST', '/auth/login'],
    ['a refused sign-up', 'POST', '/auth/register'],
    ['a refused sign-in poll', 'POST', '/auth/check-auth'],
    ['a refused password reset', 'POST', '/auth/reset-password'],
    ['a refused reset request', 'POST', '/auth/request-password-reset'],
    ['a refused verification', 'GET', '/auth/verify-email?token=t'],
    ['a refused verification e-mail', 'POST', '/auth/resend-verification'],
  ])('answered 401 (%s) keeps the stored session and triggers no refresh', async (_, method, url) => {
    const body = { error: { code: 'INVALID_CREDENTIALS', message: 'Wrong email or password' } };
    const client = await setUp(OLD_PAIR, (request, response) =>
      request.url === '/auth/refresh' ? sendJson(response, 200, REFRESHED) : sendJson(response, 401, body),
    );

    const error = await failureOf(
      client.request({ method, url, data: method === 'POST' ? { email: 'a@b.co' } : undefined }),
    );

    expect(session.text).toBe(OLD_PAIR);
    expect(events).toEqual([]);
    expect(server!.requests.map((request) => request.url)).toEqual([url]);
    expect(server!.requests[0]?.headers['x-quorvane-client']).toBe('desktop-win');
    expect(bearerOf(server!.requests[0]!)).toBeUndefined();
    expect(session.shell.calls.map((call) => call.cmd)).toEqual([]);
    expect(isApiError(error) && [error.status, error.response?.data]).toEqual([401, body]);
  });
});

describe('other failed answers', () => {
  it.each([
    [
      'a lost integration with a type',
      { error: { code: 'INTEGRATION_DISCONNECTED', integrationType: 'ASANA' } },
      [{ type: INTEGRATION_DISCONNECTED_EVENT, detail: { integrationType: 'ASANA', source: 'api' } }],
    ],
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
    const client = await setUp(OLD_PAIR, (_request, response) =>
      sendJson(response, status, { error: 'nope' }, { 'retry-after': '30' }),
    );

    const error = await failureOf(client.get('/api/tasks'));

    expect(isApiError(error) && [error.status, error.response?.headers['retry-after']]).toEqual([status, '30']);
    expect(warn.mock.calls).toEqual(warning ? [[warning]] : []);
    expect(session.text).toBe(OLD_PAIR);
    expect(events).toEqual([]);
  });
});
