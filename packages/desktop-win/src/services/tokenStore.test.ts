import { afterEach, describe, expect, it, vi } from 'vitest';
import { installSessionStore, storedPair, type SessionStoreDouble } from '../lib/testing/sessionStore';
import {
  clearAuthToken,
  clearSession,
  currentSession,
  getAuthToken,
  getRefreshToken,
  keepUnsavedPair,
  parseStoredTokenPair,
  readSession,
  readSessionAhead,
  saveRefreshedPair,
  setTokenPair,
} from './tokenStore';

let session: SessionStoreDouble | undefined;
function install(initial: string | null = null): SessionStoreDouble {
  session = installSessionStore(initial);
  return session;
}
afterEach(() => session?.restore());

describe('reading the stored session', () => {
  it.each([
    ['nothing stored', null, null, null],
    ['a pair', storedPair('A', 'R'), 'A', 'R'],
    ['a pair with other members first', '{"v":2,"refreshToken":"R","accessToken":"A"}', 'A', 'R'],
    ['a bare token', 'legacy-token', 'legacy-token', null],
    ['an empty text', '', '', null],
    ['an object with only accessToken', '{"accessToken":"A"}', '{"accessToken":"A"}', null],
    ['a non-text refresh token', '{"accessToken":"A","refreshToken":7}', '{"accessToken":"A","refreshToken":7}', null],
    ['a JSON list', '["A","R"]', '["A","R"]', null],
    ['JSON null', 'null', 'null', null],
  ])('%s', async (_, stored, accessToken, refreshToken) => {
    install(stored);
    await expect(getAuthToken()).resolves.toBe(accessToken);
    await expect(getRefreshToken()).resolves.toBe(refreshToken);
  });

  it('goes to the shell for every read', async () => {
    const store = install(storedPair('A', 'R'));
    await getAuthToken();
    await getAuthToken();
    await getRefreshToken();
    expect(store.shell.calls.map((call) => call.cmd)).toEqual([
      'load_auth_token',
      'load_auth_token',
      'load_auth_token',
    ]);
  });

  it('fails with the native text when the store cannot be read, and leaves the store alone', async () => {
    const store = install(storedPair('A', 'R'));
    store.shell.handle('load_auth_token', () => {
      throw 'Failed to read auth token: the data does not decrypt';
    });
    await expect(getAuthToken()).rejects.toBe('Failed to read auth token: the data does not decrypt');
    await expect(getRefreshToken()).rejects.toBe('Failed to read auth token: the data does not decrypt');
    expect(store.shell.calls.map((call) => call.cmd)).not.toContain('clear_auth_token');
  });
});

describe('writing the session', () => {
  it('stores the compact pair, access token first', async () => {
    const store = install('legacy-token');
    await setTokenPair('A', 'R');
    expect(store.shell.calls.at(-1)).toEqual({
      cmd: 'save_auth_token',
      args: { token: '{"accessToken":"A","refreshToken":"R"}' },
    });
    await expect(getAuthToken()).resolves.toBe('A');
    await expect(getRefreshToken()).resolves.toBe('R');
  });

  it.each<[string, unknown, unknown]>([
    ['no access token', undefined, 'R'],
    ['an empty refresh token', 'A', ''],
    ['a number', 42, 'R'],
    ['null', 'A', null],
  ])('refuses a pair with %s and keeps the stored one', async (_, accessToken, refreshToken) => {
    const store = install(storedPair('old', 'older'));
    await expect(setTokenPair(accessToken as string, refreshToken as string)).rejects.toThrow(TypeError);
    expect(store.text).toBe(storedPair('old', 'older'));
    expect(store.shell.calls.map((call) => call.cmd)).not.toContain('save_auth_token');
  });

  it('fails with the native text when the pair cannot be saved', async () => {
    const store = install();
    store.shell.handle('save_auth_token', () => {
      throw 'Failed to save auth token: disk full';
    });
    await expect(setTokenPair('A', 'R')).rejects.toBe('Failed to save auth token: disk full');
  });

  it('clears, also when nothing is stored', async () => {
    install();
    await expect(clearAuthToken()).resolves.toBeUndefined();
    await expect(getAuthToken()).resolves.toBeNull();
    await expect(getRefreshToken()).resolves.toBeNull();
  });
});

describe('telling sessions apart', () => {
  it('begins a new session at every sign-in and every clear, and keeps it across a refresh', async () => {
    install();
    const start = currentSession();
    await setTokenPair('A', 'R');
    const signedIn = currentSession();
    await expect(saveRefreshedPair(signedIn, 'A2', 'R2')).resolves.toBe(true);

    expect(currentSession()).toBe(signedIn);
    expect(signedIn).not.toBe(start);
    await expect(readSession()).resolves.toEqual({ id: signedIn, accessToken: 'A2', refreshToken: 'R2' });
    await clearAuthToken();
    expect(currentSession()).not.toBe(signedIn);
  });

  it('stores a refreshed pair and clears a session only while that session is the stored one', async () => {
    const store = install();
    await setTokenPair('A', 'R');
    const first = currentSession();
    await setTokenPair('B', 'S');

    await expect(saveRefreshedPair(first, 'A2', 'R2')).resolves.toBe(false);
    await expect(clearSession(first)).resolves.toBe(false);

    expect(store.text).toBe(storedPair('B', 'S'));
    expect(store.shell.calls.filter((call) => call.cmd !== 'load_auth_token')).toHaveLength(2);
  });

  it('runs writes in the order they were asked for, however slow the shell is', async () => {
    const store = install();
    await setTokenPair('A', 'R');
    const session = currentSession();
    const slowSave = store.hold('save_auth_token');

    const saved = saveRefreshedPair(session, 'A2', 'R2');
    await slowSave.reached;
    const cleared = clearAuthToken(); // a sign-out while the refreshed pair is being written
    slowSave.release();

    await expect(saved).resolves.toBe(true);
    await cleared;
    expect(store.text).toBeNull();
  });

  it('reads the text of the session it reports, even when a sign-in lands during a slow read', async () => {
    const store = install(storedPair('A', 'R'));
    const slowRead = store.hold('load_auth_token');

    const read = readSession();
    await slowRead.reached;
    const signedIn = setTokenPair('B', 'S');
    slowRead.release();

    await signedIn;
    await expect(read).resolves.toEqual({ id: currentSession(), accessToken: 'B', refreshToken: 'S' });
  });
});

describe('reading ahead for one request', () => {
  afterEach(() => vi.restoreAllMocks());

  it('a read asked while a write is under way waits for it', async () => {
    const store = install(storedPair('A', 'R'));
    await setTokenPair('A', 'R');
    const slowSave = store.hold('save_auth_token');
    const saved = saveRefreshedPair(currentSession(), 'A2', 'R2');
    await slowSave.reached;
    const read = readSession();
    slowSave.release();
    await saved;
    await expect(read).resolves.toMatchObject({ accessToken: 'A2', refreshToken: 'R2' });
  });

  it.each([
    ['and nothing changed since', async () => undefined, 1, 'A'],
    [
      'unless a refreshed pair was saved since',
      async () => {
        await saveRefreshedPair(currentSession(), 'A2', 'R2');
      },
      2,
      'A2',
    ],
    [
      'unless a refreshed pair was kept since',
      async () => {
        keepUnsavedPair(currentSession(), 'A3', 'R3');
      },
      2,
      'A3',
    ],
    // The read begun ahead reads again itself, as it reports a session that began during it.
    ['unless another user signed in since', async () => setTokenPair('B', 'S'), 3, 'B'],
    [
      'unless it was begun too long ago',
      async () => {
        const now = performance.now();
        vi.spyOn(performance, 'now').mockReturnValue(now + 5_000);
      },
      2,
      'A',
    ],
  ])('the request takes the read begun ahead, or reads anew: %s', async (_, meanwhile, reads, accessToken) => {
    const store = install();
    await setTokenPair('A', 'R');
    const take = readSessionAhead();
    await meanwhile();
    await expect(take()).resolves.toMatchObject({ id: currentSession(), accessToken });
    expect(store.shell.calls.filter((call) => call.cmd === 'load_auth_token')).toHaveLength(reads);
  });
});

describe('parseStoredTokenPair', () => {
  it.each([
    undefined,
    null,
    42,
    '',
    '{',
    'plain-text',
    '"a json text"',
    '123',
    '[]',
    '{"accessToken":null,"refreshToken":"R"}',
    { accessToken: 'A', refreshToken: 'R' },
    '{"a":{"b":[[[{"c":{}}]]]}}',
  ])('gives no pair for %j', (stored) => {
    expect(parseStoredTokenPair(stored)).toBeNull();
  });

  it('gives the pair and ignores other members', () => {
    expect(parseStoredTokenPair('{"accessToken":"","refreshToken":"R","extra":true}')).toEqual({
      accessToken: '',
      refreshToken: 'R',
    });
  });
});
