import { createShellDouble, type ShellDouble } from '@quorvane/shell-api/double';
import { createServer, type IncomingMessage, type Server } from 'node:http';
import type { AddressInfo } from 'node:net';
import { afterAll, afterEach, beforeAll, beforeEach, describe, expect, it, vi } from 'vitest';
import { apiClient } from '../api/client';
import { reportContractMismatch } from '../lib/crashReporting';
import { authService, INVALID_RESPONSE_MESSAGE } from './authService';

vi.mock('../lib/crashReporting', async (importOriginal) => ({
  ...(await importOriginal<typeof import('../lib/crashReporting')>()),
  reportContractMismatch: vi.fn(),
}));

/** What the local backend saw of one request. */
interface Seen {
  method: string;
  /** Path and query exactly as sent. */
  url: string;
  headers: IncomingMessage['headers'];
  body: unknown;
}

interface Reply {
  status?: number;
  headers?: Record<string, string>;
  /** Sent as JSON. */
  json?: unknown;
  /** Sent as is, for answers that are not JSON. */
  text?: string;
}

type Route = (request: Seen) => Reply;

/** A scripted backend on 127.0.0.1: each test says how the routes it uses answer. */
const routes = new Map<string, Route>();
const seen: Seen[] = [];
let server: Server;
let backendUrl: string;

function answer(method: string, path: string, reply: Reply | Route): void {
  routes.set(`${method} ${path}`, typeof reply === 'function' ? reply : () => reply);
}

function requestsTo(method: string, path: string): Seen[] {
  return seen.filter((r) => r.method === method && r.url.split('?')[0] === path);
}

async function readBody(request: IncomingMessage): Promise<unknown> {
  const chunks: Buffer[] = [];
  for await (const chunk of request) chunks.push(chunk as Buffer);
  const text = Buffer.concat(chunks).toString('utf8');
  return text === '' ? undefined : JSON.parse(text);
}

beforeAll(async () => {
  server = createServer((request, response) => {
    // The page's origin differs from the backend's, as in the shell: answer like a CORS-enabled backend.
    response.setHeader('Access-Control-Allow-Origin', request.headers.origin ?? '*');
    response.setHeader('Access-Control-Allow-Headers', 'content-type, authorization, x-quorvane-client');
    response.setHeader('Access-Control-Allow-Methods', 'GET, POST, PUT');
    response.setHeader('Access-Control-Expose-Headers', 'retry-after');
    if (request.method === 'OPTIONS') {
      response.writeHead(204).end();
      return;
    }
    void readBody(request).then((body) => {
      const entry: Seen = { method: request.method ?? '', url: request.url ?? '', headers: request.headers, body };
      seen.push(entry);
      const route = routes.get(`${entry.method} ${entry.url.split('?')[0]}`);
      const reply = route ? route(entry) : { status: 404, json: { success: false, error: 'Not found' } };
      const headers = { 'Content-Type': reply.text === undefined ? 'application/json' : 'text/html', ...reply.headers };
      response.writeHead(reply.status ?? 200, headers);
      response.end(reply.text ?? (reply.json === undefined ? '' : JSON.stringify(reply.json)));
    });
  });
  await new Promise<void>((resolve) => server.listen(0, '127.0.0.1', resolve));
  backendUrl = `http://127.0.0.1:${(server.address() as AddressInfo).port}`;
});

afterAll(async () => {
  await new Promise((resolve) => server.close(resolve));
});

/** The address of a port that was free a moment ago: nothing answers there. */
async function unreachableBackend(): Promise<string> {
  const probe = createServer();
  await new Promise<void>((resolve) => probe.listen(0, '127.0.0.1', resolve));
  const { port } = probe.address() as AddressInfo;
  await new Promise((resolve) => probe.close(resolve));
  return `http://127.0.0.1:${port}`;
}

/** The native session store, in memory behind the shell double. */
let shell: ShellDouble;
let stored: string | null;
let uninstall: () => void;
let logs: { log: ReturnType<typeof vi.spyOn>; warn: ReturnType<typeof vi.spyOn>; error: ReturnType<typeof vi.spyOn> };

beforeEach(() => {
  routes.clear();
  seen.length = 0;
  apiClient.defaults.baseURL = backendUrl;
  stored = null;
  shell = createShellDouble();
  shell.handle('load_auth_token', () => stored);
  shell.handle('save_auth_token', ({ token }) => {
    stored = token as string;
  });
  shell.handle('clear_auth_token', () => {
    stored = null;
  });
  uninstall = shell.install();
  logs = {
    log: vi.spyOn(console, 'log').mockImplementation(() => undefined),
    warn: vi.spyOn(console, 'warn').mockImplementation(() => undefined),
    error: vi.spyOn(console, 'error').mockImplementation(() => undefined),
  };
});

afterEach(() => {
  uninstall();
  vi.restoreAllMocks();
});

function storePair(accessToken: string, refreshToken: string): void {
  stored = JSON.stringify({ accessToken, refreshToken });
}

function commandsCalled(): string[] {
  return shell.calls.map((c) => c.cmd).filter((cmd) => cmd !== 'load_auth_token');
}

/** Everything the service wrote to the console, as one text. */
function consoleText(): string {
  return [logs.log, logs.warn, logs.error].flatMap((spy) => spy.mock.calls.flat().map(String)).join('\n');
}

const wireUser = {
  id: 'u-1',
  email: 'ana@example.com',
  name: 'Ana',
  picture: null,
  isAdmin: false,
  turboMode: true,
  hasPassword: false,
  createdAt: '2025-01-02T03:04:05.000Z',
};

function serveProfile(user: unknown = wireUser): void {
  answer('GET', '/api/account/profile', { json: { success: true, data: user } });
}

describe('login', () => {
  it.each([
    ['a token without a refresh token', { success: true, user: wireUser, token: 'A1' }],
    ['no tokens and verificationRequired', { success: true, user: { id: 'raw' }, verificationRequired: true }],
  ])('returns an answer with %s unchanged and stores nothing', async (_name, body) => {
    answer('POST', '/auth/login', { json: body });

    await expect(authService.login('ana@example.com', 'pw')).resolves.toEqual(body);

    expect(commandsCalled()).toEqual([]);
    expect(requestsTo('GET', '/api/account/profile')).toHaveLength(0);
  });

  it('sends the address and password exactly as typed', async () => {
    answer('POST', '/auth/login', { json: { success: true, user: wireUser } });
    await authService.login('  Ana@Example.COM ', ' secret ');
    expect(requestsTo('POST', '/auth/login')[0]?.body).toEqual({ email: '  Ana@Example.COM ', password: ' secret ' });
  });

  it('stores both tokens, loads the profile with them and keeps verificationRequired', async () => {
    answer('POST', '/auth/login', {
      json: { success: true, user: { id: 'wire' }, token: 'A1', refreshToken: 'R1', verificationRequired: true },
    });
    serveProfile();

    const result = await authService.login('ana@example.com', 'pw');

    expect(stored).toBe('{"accessToken":"A1","refreshToken":"R1"}');
    expect(requestsTo('GET', '/api/account/profile')[0]?.headers.authorization).toBe('Bearer A1');
    expect(result).toEqual({
      success: true,
      token: 'A1',
      refreshToken: 'R1',
      verificationRequired: true,
      user: { ...wireUser },
    });
  });

  it('fails when the profile cannot be loaded, leaving the saved pair stored', async () => {
    answer('POST', '/auth/login', { json: { success: true, user: wireUser, token: 'A1', refreshToken: 'R1' } });
    answer('GET', '/api/account/profile', { status: 500, json: { error: 'boom' } });

    await expect(authService.login('ana@example.com', 'pw')).rejects.toMatchObject({ response: { status: 500 } });
    expect(stored).toBe('{"accessToken":"A1","refreshToken":"R1"}');
  });

  it('passes a refusal on with its status and body', async () => {
    const body = { success: false, error: { code: 'OAUTH_ACCOUNT_GOOGLE', message: 'Use Google' } };
    answer('POST', '/auth/login', { status: 403, json: body });

    await expect(authService.login('ana@example.com', 'pw')).rejects.toMatchObject({
      response: { status: 403, data: body },
    });
  });

  it.each([
    ['a JSON null', { json: null }],
    ['a JSON text', { json: 'welcome' }],
    ['an HTML page', { text: '<html>portal</html>' }],
  ])('rejects %s as an invalid response', async (_name, reply) => {
    answer('POST', '/auth/login', reply);
    await expect(authService.login('ana@example.com', 'pw')).rejects.toThrow(INVALID_RESPONSE_MESSAGE);
    expect(commandsCalled()).toEqual([]);
  });
});

describe('register', () => {
  it('returns the answer unchanged and stores nothing, even with tokens', async () => {
    const body = { success: true, user: { id: 'raw', email: 'ana@example.com' }, token: 'A1', refreshToken: 'R1' };
    answer('POST', '/auth/register', { json: body });

    await expect(authService.register(' Ana@example.com', 'pw')).resolves.toEqual(body);

    expect(requestsTo('POST', '/auth/register')[0]?.body).toEqual({ email: ' Ana@example.com', password: 'pw' });
    expect(commandsCalled()).toEqual([]);
  });

  it('passes a failure on', async () => {
    answer('POST', '/auth/register', { status: 409, json: { error: { code: 'USER_EXISTS_GOOGLE' } } });
    await expect(authService.register('ana@example.com', 'pw')).rejects.toMatchObject({ response: { status: 409 } });
  });
});

describe('logout', () => {
  it('with nothing stored sends a null refresh token and still clears the store', async () => {
    answer('POST', '/auth/logout', { json: { success: true } });

    await authService.logout();

    expect(requestsTo('POST', '/auth/logout')[0]?.body).toEqual({ refreshToken: null });
    expect(commandsCalled()).toEqual(['clear_auth_token']);
  });

  it('sends the stored refresh token and clears the store', async () => {
    storePair('A1', 'R1');
    answer('POST', '/auth/logout', { json: { success: true } });

    await authService.logout();

    const [request] = requestsTo('POST', '/auth/logout');
    expect(request?.body).toEqual({ refreshToken: 'R1' });
    expect(request?.headers.authorization).toBe('Bearer A1');
    expect(stored).toBeNull();
  });

  it('clears the store when the backend fails, logging without the tokens', async () => {
    storePair('ACCESS-SECRET', 'REFRESH-SECRET');
    answer('POST', '/auth/logout', { status: 500, json: { error: 'down' } });

    await authService.logout();

    expect(stored).toBeNull();
    expect(logs.warn).toHaveBeenCalledWith('[AuthService] Logout API call failed:', 'HTTP 500');
    expect(consoleText()).not.toMatch(/SECRET/);
  });

  it('clears the store even when the stored session cannot be read', async () => {
    storePair('A1', 'R1');
    shell.handle('load_auth_token', () => {
      throw 'Failed to decrypt the session';
    });

    await authService.logout();

    expect(stored).toBeNull();
    expect(logs.warn).toHaveBeenCalledWith('[AuthService] Logout API call failed:', 'Failed to decrypt the session');
  });

  it('passes a failure to clear the store to the caller', async () => {
    answer('POST', '/auth/logout', { json: { success: true } });
    shell.handle('clear_auth_token', () => {
      throw 'Failed to delete the session file';
    });
    await expect(authService.logout()).rejects.toBe('Failed to delete the session file');
  });
});

describe.each([
  {
    name: 'initiateGoogleAuth',
    start: () => authService.initiateGoogleAuth(),
    path: '/auth/google',
    good: 'https://accounts.google.com/o/oauth2/v2/auth?client_id=1&state=s',
    foreign: [
      'https://accounts.google.com.evil.test/o/oauth2',
      'https://evil.test/https://accounts.google.com/',
      'https://login.microsoftonline.com/common/oauth2',
    ],
  },
  {
    name: 'initiateMicrosoftAuth',
    start: () => authService.initiateMicrosoftAuth(),
    path: '/auth/microsoft',
    good: 'https://login.microsoftonline.com/common/oauth2/v2.0/authorize?client_id=1',
    foreign: [
      'https://login.microsoftonline.com.evil.test/common',
      'https://accounts.google.com/o/oauth2',
      'https://login.microsoftonline.com@evil.test/',
    ],
  },
])('$name', ({ start, path, good, foreign }) => {
  const UUID_V4 = /^[0-9a-f]{8}-[0-9a-f]{4}-4[0-9a-f]{3}-[89ab][0-9a-f]{3}-[0-9a-f]{12}$/;

  it('asks with a fresh v4 key, opens the address in the OAuth window and returns the key', async () => {
    answer('GET', path, { json: { success: true, data: { authUrl: good } } });
    shell.handle('open_oauth_window', () => null);
    const timeouts: Array<number | undefined> = [];
    const spy = apiClient.interceptors.request.use((config) => {
      timeouts.push(config.timeout);
      return config;
    });

    const first = await start();
    const second = await start();
    apiClient.interceptors.request.eject(spy);

    expect(first).toMatch(UUID_V4);
    expect(second).toMatch(UUID_V4);
    expect(second).not.toBe(first);
    const query = new URL(requestsTo('GET', path)[0]?.url ?? '', backendUrl).searchParams;
    expect(Object.fromEntries(query)).toEqual({ source: 'desktop', key: first });
    expect(timeouts).toEqual([8000, 8000]);
    expect(shell.calls.filter((c) => c.cmd === 'open_oauth_window')).toEqual([
      { cmd: 'open_oauth_window', args: { url: good } },
      { cmd: 'open_oauth_window', args: { url: good } },
    ]);
  });

  it('opens the address in the system browser when the OAuth window is refused', async () => {
    answer('GET', path, { json: { success: true, data: { authUrl: good } } });
    shell.handle('open_oauth_window', () => {
      throw 'URL host is not on the OAuth allow-list';
    });
    shell.handle('plugin:shell|open', () => null);

    await expect(start()).resolves.toMatch(UUID_V4);
    expect(shell.calls.at(-1)).toEqual({ cmd: 'plugin:shell|open', args: { path: good } });
  });

  it('fails with the browser failure when neither can open it', async () => {
    answer('GET', path, { json: { success: true, data: { authUrl: good } } });
    shell.handle('open_oauth_window', () => {
      throw 'refused';
    });
    shell.handle('plugin:shell|open', () => {
      throw 'no browser';
    });
    await expect(start()).rejects.toBe('no browser');
  });

  it.each([
    ['an http address', { json: { data: { authUrl: good.replace('https:', 'http:') } } }],
    ...foreign.map((url) => [`another host (${url})`, { json: { data: { authUrl: url } } }] as [string, Reply]),
    ['no data member', { json: { success: true, authUrl: good } }],
    ['a data member that is not an object', { json: { data: good } }],
    ['an authUrl that is not text', { json: { data: { authUrl: 42 } } }],
    ['a JSON null body', { json: null }],
    ['an HTML body', { text: '<html>captive portal</html>' }],
  ])('fails on %s with the invalid-response message and opens nothing', async (_name, reply) => {
    answer('GET', path, reply);
    await expect(start()).rejects.toThrow(INVALID_RESPONSE_MESSAGE);
    expect(commandsCalled()).toEqual([]);
  });

  it('passes a failed start request on', async () => {
    answer('GET', path, { status: 503, json: { error: 'maintenance' } });
    await expect(start()).rejects.toMatchObject({ response: { status: 503 } });
    expect(commandsCalled()).toEqual([]);
  });
});

describe('checkAuthStatus', () => {
  it.each([
    ['inside data', { success: true, data: { token: 'A9', refreshToken: 'R9', user: { id: 'ignored' } } }],
    ['at the top level', { success: true, token: 'A9', refreshToken: 'R9' }],
  ])('completes with tokens %s: stores them and loads the profile', async (_name, body) => {
    answer('POST', '/auth/check-auth', { json: body });
    serveProfile({ ...wireUser, isAdmin: true });

    const result = await authService.checkAuthStatus('poll-key');

    expect(requestsTo('POST', '/auth/check-auth')[0]?.body).toEqual({ key: 'poll-key' });
    expect(stored).toBe('{"accessToken":"A9","refreshToken":"R9"}');
    expect(result).toEqual({
      status: 'complete',
      auth: { success: true, token: 'A9', refreshToken: 'R9', user: { ...wireUser, isAdmin: true } },
    });
    expect(logs.log.mock.calls).toEqual([
      ['[Polling] Checking auth status...'],
      ['[Polling] SUCCESS! Token found in response.'],
    ]);
  });

  it.each([
    ['no tokens yet', { json: { success: true, data: { status: 'pending' } } }],
    ['only an access token', { json: { token: 'A9' } }],
    ['an empty refresh token', { json: { data: { token: 'A9', refreshToken: '' } } }],
    ['a JSON null body', { json: null }],
    ['a JSON list', { json: ['A9', 'R9'] }],
    ['an HTML body', { text: '<html></html>' }],
  ])('stays pending on %s', async (_name, reply) => {
    answer('POST', '/auth/check-auth', reply);
    await expect(authService.checkAuthStatus('k')).resolves.toEqual({ status: 'pending' });
    expect(commandsCalled()).toEqual([]);
  });

  it.each([
    ['120', 120_000],
    ['0', 0],
    ['12abc', 12_000],
    ['Wed, 21 Oct 2026 07:28:00 GMT', 10_000],
    [undefined, 10_000],
  ])('asks to retry after a 429 whose retry-after is %s in %d ms', async (header, retryAfterMs) => {
    answer('POST', '/auth/check-auth', {
      status: 429,
      headers: header === undefined ? {} : { 'Retry-After': header },
      json: { error: 'Too many requests' },
    });
    await expect(authService.checkAuthStatus('k')).resolves.toEqual({ status: 'retry', retryAfterMs });
  });

  it('asks to retry in 5000 ms after a server error, logging its status', async () => {
    answer('POST', '/auth/check-auth', { status: 502, text: 'Bad gateway' });
    await expect(authService.checkAuthStatus('k')).resolves.toEqual({ status: 'retry', retryAfterMs: 5000 });
    expect(logs.warn).toHaveBeenCalledWith('[Polling] Temporary server error:', 502);
  });

  it('stays pending on a 404 without logging an error', async () => {
    answer('POST', '/auth/check-auth', { status: 404, json: { error: 'Unknown key' } });
    await expect(authService.checkAuthStatus('k')).resolves.toEqual({ status: 'pending' });
    expect(logs.error).not.toHaveBeenCalled();
  });

  it.each([
    ['an error text', { error: 'Sign-in was denied' }, 'Sign-in was denied'],
    [
      'an error object with a message',
      { error: { code: 'DENIED', message: 'Consent withdrawn' } },
      'Consent withdrawn',
    ],
    ['no error text', { success: false }, 'Authentication request was invalid.'],
    ['an empty error object', { error: {} }, 'Authentication request was invalid.'],
    ['a body that is not an object', 'bad', 'Authentication request was invalid.'],
  ])('ends with an error on a 400 with %s', async (_name, body, message) => {
    answer('POST', '/auth/check-auth', { status: 400, json: body });
    await expect(authService.checkAuthStatus('k')).resolves.toEqual({ status: 'error', message });
    expect(logs.error).toHaveBeenCalledWith('[Polling] Error:', 400, body);
  });

  it.each([401, 403, 418])('stays pending on a %d, logging it', async (status) => {
    answer('POST', '/auth/check-auth', { status, json: { error: 'nope' } });
    await expect(authService.checkAuthStatus('k')).resolves.toEqual({ status: 'pending' });
    expect(logs.error).toHaveBeenCalledWith('[Polling] Error:', status, { error: 'nope' });
  });

  it('stays pending when the backend cannot be reached', async () => {
    apiClient.defaults.baseURL = await unreachableBackend();
    await expect(authService.checkAuthStatus('k')).resolves.toEqual({ status: 'pending' });
    expect(logs.error).toHaveBeenCalledWith('[Polling] Error:', undefined, expect.any(String));
  });

  it('keeps the saved pair and retries when the profile fails after the tokens came', async () => {
    answer('POST', '/auth/check-auth', { json: { token: 'A9', refreshToken: 'R9' } });
    answer('GET', '/api/account/profile', { status: 503, json: { error: 'busy' } });

    await expect(authService.checkAuthStatus('k')).resolves.toEqual({ status: 'retry', retryAfterMs: 5000 });
    expect(stored).toBe('{"accessToken":"A9","refreshToken":"R9"}');
  });

  it('stays pending when the pair cannot be saved, never logging the tokens', async () => {
    answer('POST', '/auth/check-auth', { json: { token: 'ACCESS-SECRET', refreshToken: 'REFRESH-SECRET' } });
    shell.handle('save_auth_token', () => {
      throw 'Failed to write the session file';
    });

    await expect(authService.checkAuthStatus('k')).resolves.toEqual({ status: 'pending' });
    expect(logs.error).toHaveBeenCalledWith('[Polling] Error:', undefined, 'Failed to write the session file');
    expect(consoleText()).not.toMatch(/SECRET/);
  });
});

describe('getProfile', () => {
  it('maps the wire user inside data', async () => {
    serveProfile();
    await expect(authService.getProfile()).resolves.toEqual(wireUser);
  });

  it('fills absent flags as turbo off, password on, admin off and copies the rest as sent', async () => {
    answer('GET', '/api/account/profile', {
      json: { id: 'u-2', email: 'bo@example.com', name: null, createdAt: '2025-05-05T00:00:00Z' },
    });
    await expect(authService.getProfile()).resolves.toEqual({
      id: 'u-2',
      email: 'bo@example.com',
      name: null,
      createdAt: '2025-05-05T00:00:00Z',
      turboMode: false,
      hasPassword: true,
      isAdmin: false,
    });
  });

  it('takes userId in place of id from a payload that fails the contract', async () => {
    serveProfile({ ...wireUser, userId: 'legacy-7', isAdmin: undefined });
    await expect(authService.getProfile()).resolves.toMatchObject({ id: 'legacy-7', isAdmin: false });
  });

  const defaults = { turboMode: false, hasPassword: true, isAdmin: false };
  it.each([
    ['a JSON null', { json: null }, defaults],
    ['a text payload', { json: { success: true, data: 'user' } }, defaults],
    ['a user without an id', { json: { data: { email: 'x@example.com' } } }, { ...defaults, email: 'x@example.com' }],
    [
      'a user without an address',
      { json: { data: { id: 'u-3', turboMode: true } } },
      { ...defaults, id: 'u-3', turboMode: true },
    ],
  ])('uses %s as sent, after reporting the mismatch', async (_name, reply, user) => {
    answer('GET', '/api/account/profile', reply);
    const profile = await authService.getProfile();
    expect(Object.fromEntries(Object.entries(profile).filter(([, value]) => value !== undefined))).toEqual(user);
    expect(reportContractMismatch).toHaveBeenCalledWith(expect.objectContaining({ path: '/api/account/profile' }));
  });

  // With no refresh token stored a 401 is not repaired, so the refresh never leaves this machine.
  it.each([401, 403, 500])('passes a %d on with its status', async (status) => {
    answer('GET', '/api/account/profile', { status, json: { error: 'no' } });
    await expect(authService.getProfile()).rejects.toMatchObject({ response: { status } });
  });
});

describe('updateTurboMode', () => {
  it.each([
    ['success true', { success: true }, { success: true }],
    ['success false', { success: false }, { success: false }],
    ['no success member', {}, { success: false }],
  ])('reports %s', async (_name, body, outcome) => {
    answer('PUT', '/api/account/profile', { json: body });
    await expect(authService.updateTurboMode(true)).resolves.toEqual(outcome);
    expect(requestsTo('PUT', '/api/account/profile')[0]?.body).toEqual({ turboMode: true });
  });

  it.each([
    ['the backend text', { error: 'Profile locked' }, 'Profile locked'],
    ['the fallback for an empty text', { error: '' }, 'Failed to update turbo mode'],
  ])('fails with %s, never throwing', async (_name, body, error) => {
    answer('PUT', '/api/account/profile', { status: 422, json: body });
    await expect(authService.updateTurboMode(false)).resolves.toEqual({ success: false, error });
  });
});

describe('requestPasswordReset', () => {
  it('sends the address trimmed and in lower case, without a source', async () => {
    answer('POST', '/auth/request-password-reset', { json: { success: true } });
    await expect(authService.requestPasswordReset('  Ana@Example.COM \t')).resolves.toEqual({ success: true });
    expect(requestsTo('POST', '/auth/request-password-reset')[0]?.body).toEqual({ email: 'ana@example.com' });
  });

  it('passes a failure on', async () => {
    answer('POST', '/auth/request-password-reset', { status: 429, json: { error: 'slow down' } });
    await expect(authService.requestPasswordReset('a@b.co')).rejects.toMatchObject({ response: { status: 429 } });
  });
});

describe('resetPassword', () => {
  it.each([
    ['a success', { success: true }, { success: true }],
    [
      'a refusal with a message',
      { success: false, error: { message: 'Token expired' } },
      { success: false, error: 'Token expired' },
    ],
    ['an answer that is not an object', 'ok', { success: false }],
  ])('reports %s', async (_name, body, outcome) => {
    answer('POST', '/auth/reset-password', { json: body });
    await expect(authService.resetPassword('t0k', 'new password 12')).resolves.toEqual(outcome);
    expect(requestsTo('POST', '/auth/reset-password')[0]?.body).toEqual({ token: 't0k', password: 'new password 12' });
  });

  it('throws on an HTTP failure', async () => {
    answer('POST', '/auth/reset-password', { status: 400, json: { error: 'Invalid token' } });
    await expect(authService.resetPassword('t', 'p')).rejects.toMatchObject({ response: { status: 400 } });
  });
});

describe('verifyEmail', () => {
  it('sends the token percent-encoded', async () => {
    answer('GET', '/auth/verify-email', { json: {} });
    await authService.verifyEmail('a+b/c d=&?');
    expect(requestsTo('GET', '/auth/verify-email')[0]?.url).toBe('/auth/verify-email?token=a%2Bb%2Fc%20d%3D%26%3F');
  });

  it.each([
    ['an empty object', { json: {} }, { success: true }],
    ['success null', { json: { success: null } }, { success: true }],
    ['success false', { json: { success: false } }, { success: false }],
    ['a body that is not JSON, without success', { text: '<html></html>' }, { success: true }],
    [
      'a failure with a text',
      { status: 400, json: { error: 'Link expired' } },
      { success: false, error: 'Link expired' },
    ],
    [
      'a failure with an empty text',
      { status: 400, json: { error: '' } },
      { success: false, error: 'Failed to verify email. The link may have expired.' },
    ],
  ])('answers %s', async (_name, reply, outcome) => {
    answer('GET', '/auth/verify-email', reply);
    await expect(authService.verifyEmail('t')).resolves.toEqual(outcome);
  });
});

describe('resendVerification', () => {
  it('sends the address trimmed and in lower case', async () => {
    answer('POST', '/auth/resend-verification', { json: { success: true } });
    await expect(authService.resendVerification(' Bo@Example.com ')).resolves.toEqual({ success: true });
    expect(requestsTo('POST', '/auth/resend-verification')[0]?.body).toEqual({ email: 'bo@example.com' });
  });

  it.each([
    ['no success member', { json: { message: 'queued' } }, { success: true }],
    ['a null body', { json: null }, { success: true }],
    [
      'a failure with a text',
      { status: 429, json: { error: { message: 'Wait a minute' } } },
      { success: false, error: 'Wait a minute' },
    ],
    [
      'a failure with an empty text',
      { status: 500, json: { error: '' } },
      { success: false, error: 'Failed to resend verification email.' },
    ],
  ])('answers %s', async (_name, reply, outcome) => {
    answer('POST', '/auth/resend-verification', reply);
    await expect(authService.resendVerification('bo@example.com')).resolves.toEqual(outcome);
  });

  it('never throws when the backend cannot be reached', async () => {
    apiClient.defaults.baseURL = await unreachableBackend();
    const outcome = await authService.resendVerification('bo@example.com');
    expect(outcome.success).toBe(false);
    expect(outcome.error).toEqual(expect.any(String));
  });
});
