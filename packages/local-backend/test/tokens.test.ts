import { describe, expect, it } from 'vitest';
import { RefreshSuccessSchema } from '@quorvane/api-contracts';
import { uniqueEmail, useBackend } from './support.js';

// A clock the test moves by hand: expiry is exercised without waiting.
let now = Date.parse('2026-03-01T09:00:00Z');
const ACCESS_TTL_MS = 30_000;
const t = useBackend({ clock: () => now, accessTokenTtlMs: ACCESS_TTL_MS, refreshTokenTtlMs: 3_600_000 });
const refresh = (refreshToken: string) => t.api.post('/auth/refresh', { json: { refreshToken } });

describe('token expiry and refresh', () => {
  it('expires the access token after its lifetime and rotates the pair on refresh', async () => {
    const email = uniqueEmail('expiry');
    const { token, refreshToken } = await t.admin.seedUser({ email, password: 'pw' });
    expect((await t.api.get('/api/account/profile', { token })).status).toBe(200);

    now += ACCESS_TTL_MS;
    const expired = await t.api.get('/api/account/profile', { token });
    expect(expired.status).toBe(401);
    expect(expired.body.error.code).toBe('TOKEN_EXPIRED');

    const refreshed = await t.api.post('/auth/refresh', { json: { refreshToken: ` ${refreshToken} ` } });
    const pair = RefreshSuccessSchema.parse(refreshed.body);
    expect(pair.user.email).toBe(email);
    expect(pair.token).not.toBe(token);
    expect(pair.refreshToken).not.toBe(refreshToken);
    expect((await t.api.get('/api/account/profile', { token: pair.token })).status).toBe(200);

    // A refresh token is spent by its use.
    const replay = await t.api.post('/auth/refresh', { json: { refreshToken } });
    expect(replay.status).toBe(401);
    expect(replay.body.error.code).toBe('INVALID_REFRESH_TOKEN');
  });

  it.each([
    ['the token spent by the last refresh', 1],
    ['a token spent two refreshes ago', 0],
  ])('ends the session when %s comes back, and only that session', async (_case, reusedIndex) => {
    const email = uniqueEmail('reuse');
    const first = await t.admin.seedUser({ email, password: 'pw' });
    const other = await t.admin.seedUser({ email, password: 'pw' });
    const pairs = [first];
    for (let i = 0; i < 2; i++) {
      pairs.push(RefreshSuccessSchema.parse((await refresh(pairs.at(-1)!.refreshToken)).body));
    }
    const newest = pairs.at(-1)!;

    const reuse = await refresh(pairs[reusedIndex]!.refreshToken);
    expect(reuse.status).toBe(401);
    expect(reuse.body.error.code).toBe('INVALID_REFRESH_TOKEN');
    expect((await t.api.get('/api/account/profile', { token: newest.token })).status).toBe(401);
    expect((await refresh(newest.refreshToken)).status).toBe(401);

    // The same user's other sign-in is a family of its own.
    expect((await t.api.get('/api/account/profile', { token: other.token })).status).toBe(200);
    expect((await refresh(other.refreshToken)).status).toBe(200);
  });

  it('leaves no working pair when two refreshes race with one token', async () => {
    const { refreshToken } = await t.admin.seedUser({ email: uniqueEmail('race'), password: 'pw' });
    const answers = await Promise.all([refresh(refreshToken), refresh(refreshToken)]);
    expect(answers.map((answer) => answer.status).sort()).toEqual([200, 401]);
    const winner = RefreshSuccessSchema.parse(answers.find((answer) => answer.status === 200)!.body);
    expect((await t.api.get('/api/account/profile', { token: winner.token })).status).toBe(401);
    expect((await refresh(winner.refreshToken)).status).toBe(401);
  });

  it('refuses a refresh token past its own lifetime', async () => {
    const { refreshToken } = await t.admin.seedUser({ email: uniqueEmail('old'), password: 'pw' });
    now += 3_600_000;
    expect((await t.api.post('/auth/refresh', { json: { refreshToken } })).status).toBe(401);
  });

  it('lets a test expire live access tokens at once while their refresh tokens keep working', async () => {
    const email = uniqueEmail('forced');
    const { token, refreshToken } = await t.admin.seedUser({ email, password: 'pw' });
    expect(await t.admin.expireTokens(email)).toEqual({ expired: 1 });
    expect((await t.api.get('/api/account/profile', { token })).body.error.code).toBe('TOKEN_EXPIRED');
    expect((await t.api.post('/auth/refresh', { json: { refreshToken } })).status).toBe(200);
  });

  it.each([
    ['no header', undefined],
    ['an unknown token', 'Bearer qat_unknown'],
    ['another scheme', 'Basic dXNlcjpwdw=='],
  ])('answers 401 to %s', async (_case, authorization) => {
    const answer = await t.api.get('/api/account/profile', authorization ? { headers: { authorization } } : {});
    expect(answer.status).toBe(401);
    expect(answer.body.success).toBe(false);
  });
});
