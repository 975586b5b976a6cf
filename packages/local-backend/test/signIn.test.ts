import { randomUUID } from 'node:crypto';
import { describe, expect, it } from 'vitest';
import { CheckAuthResponseSchema, OAuthInitResponseSchema, UserSchema } from '@quorvane/api-contracts';
import { completeAuthorisation } from '../src/index.js';
import { uniqueEmail, useBackend } from './support.js';

const t = useBackend();

const PROVIDERS = [
  ['google', 'https://accounts.google.com/'],
  ['microsoft', 'https://login.microsoftonline.com/'],
] as const;

async function start(provider: string, key: string): Promise<string> {
  const answer = await t.api.get(`/auth/${provider}?source=desktop&key=${key}`);
  return OAuthInitResponseSchema.parse(answer.body).data.authUrl;
}

describe('sign-in through an identity provider', () => {
  it.each(PROVIDERS)('%s: hands out the provider address, then completes the poll once', async (provider, origin) => {
    const key = randomUUID();
    const authUrl = await start(provider, key);
    expect(authUrl.startsWith(origin)).toBe(true);
    expect(new URL(authUrl).searchParams.get('redirect_uri')).toBe(`${t.api.url}/auth/${provider}/callback`);

    expect((await t.api.post('/auth/check-auth', { json: { key } })).body).toEqual({
      success: true,
      data: { status: 'pending' },
    });

    const email = uniqueEmail(provider);
    const callback = await completeAuthorisation(authUrl, 'approve', { email, name: 'Ada Local' });
    expect(callback.status).toBe(200);
    expect(callback.body).toContain('re signed in</h1>');

    const done = await t.api.post('/auth/check-auth', { json: { key } });
    const { data } = CheckAuthResponseSchema.parse(done.body);
    expect(data?.token).toEqual(expect.any(String));
    expect(UserSchema.parse(done.body.data.user)).toMatchObject({
      email,
      name: 'Ada Local',
      hasPassword: false,
    });
    const profile = await t.api.get('/api/account/profile', { token: data!.token! });
    expect(profile.body.data.email).toBe(email);

    // The outcome is handed out once; afterwards the key is unknown.
    expect((await t.api.post('/auth/check-auth', { json: { key } })).status).toBe(404);
  });

  it('fails the poll with a text when the user denies at the provider', async () => {
    const key = randomUUID();
    const authUrl = await start('google', key);
    const callback = await completeAuthorisation(authUrl, 'deny');
    expect(callback.body).toContain('Sign-in cancelled');
    const poll = await t.api.post('/auth/check-auth', { json: { key } });
    expect(poll.status).toBe(400);
    expect(poll.body.error.message).toBe('Google sign-in was cancelled. Please try again.');
  });

  it('signs an existing e-mail account in through the provider and marks it verified', async () => {
    const email = uniqueEmail('linked');
    await t.api.post('/auth/register', { json: { email, password: 'pw' } });
    const key = randomUUID();
    await completeAuthorisation(await start('microsoft', key), 'approve', { email });
    const done = await t.api.post('/auth/check-auth', { json: { key } });
    expect(done.body.data.user).toMatchObject({ email, hasPassword: true });
    expect((await t.api.post('/auth/login', { json: { email, password: 'pw' } })).status).toBe(200);
  });

  it('shows a page for the provider step and refuses a state it never issued', async () => {
    const authUrl = await start('google', randomUUID());
    const page = await t.api.get(`/oauth/google/authorize${new URL(authUrl).search}`);
    expect(page.status).toBe(200);
    expect(page.body).toContain('Sign in with Google');
    expect((await t.api.get('/oauth/google/authorize?state=forged')).status).toBe(400);
    expect((await t.api.get('/auth/google/callback?state=forged&code=x')).status).toBe(400);
    // A state belongs to its provider.
    expect((await t.api.get(`/oauth/microsoft/authorize${new URL(authUrl).search}`)).status).toBe(400);
  });

  it('answers an unknown poll key with 404 and lists waiting sign-ins on the index page', async () => {
    expect((await t.api.post('/auth/check-auth', { json: { key: randomUUID() } })).status).toBe(404);
    await start('microsoft', randomUUID());
    const index = await t.api.get('/');
    expect(index.body).toContain('Sign in with Microsoft');
  });
});
