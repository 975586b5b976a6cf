import { describe, expect, it } from 'vitest';
import {
  AuthSuccessSchema,
  PortalKeyResponseSchema,
  ProfileResponseSchema,
  RegisterResponseSchema,
} from '@quorvane/api-contracts';
import { uniqueEmail, useBackend } from './support.js';

const t = useBackend();

/** Signs up by e-mail and follows the verification e-mail's link. */
async function signUpVerified(email: string, password: string) {
  const signUp = await t.api.post('/auth/register', { json: { email, password } });
  expect(signUp.status).toBe(201);
  const [mail] = await t.admin.mails(email);
  const verified = await t.api.get(`/auth/verify-email?token=${encodeURIComponent(mail!.token)}`);
  expect(verified.body).toMatchObject({ success: true });
}

describe('e-mail sign-up and verification', () => {
  it('signs up without tokens, mails a desktop verification link, and signs in once verified', async () => {
    const email = uniqueEmail('signup');
    const signUp = await t.api.post('/auth/register', {
      json: { email: `  ${email.toUpperCase()} `, password: 'pw-123' },
    });
    expect(signUp.status).toBe(201);
    expect(RegisterResponseSchema.parse(signUp.body)).toMatchObject({
      success: true,
      verificationRequired: true,
      user: { email, hasPassword: true, turboMode: false, isAdmin: false },
    });
    expect(signUp.body.token).toBeUndefined();

    const early = await t.api.post('/auth/login', { json: { email, password: 'pw-123' } });
    expect(early.status).toBe(403);
    expect(early.body).toMatchObject({ verificationRequired: true, error: { code: 'EMAIL_NOT_VERIFIED' } });

    const [mail] = await t.admin.mails(email);
    expect(mail).toMatchObject({ kind: 'email-verification', to: email });
    expect(mail!.token).toMatch(/^[0-9a-f]{64}$/);
    expect(mail!.link).toBe(`quorvane://verify-email?token=${mail!.token}`);
    // The index page offers the link to follow, so no address has to be typed by hand.
    expect((await t.api.get('/')).body).toContain(`<a href="${mail!.link}">`);
    expect((await t.api.get(`/auth/verify-email?token=${mail!.token}`)).body).toEqual({
      success: true,
      message: 'Email verified',
    });
    // The link works once.
    expect((await t.api.get(`/auth/verify-email?token=${mail!.token}`)).status).toBe(400);

    const login = await t.api.post('/auth/login', { json: { email, password: 'pw-123' } });
    expect(login.status).toBe(200);
    const auth = AuthSuccessSchema.parse(login.body);
    const profile = await t.api.get('/api/account/profile', { token: auth.token });
    expect(ProfileResponseSchema.parse(profile.body).data).toEqual(auth.user);
  });

  it('resends a verification e-mail only to an address that waits for one', async () => {
    const waiting = uniqueEmail('resend');
    await t.api.post('/auth/register', { json: { email: waiting, password: 'pw' } });
    const verified = uniqueEmail('verified');
    await signUpVerified(verified, 'pw');
    for (const email of [waiting, verified, uniqueEmail('nobody')]) {
      expect((await t.api.post('/auth/resend-verification', { json: { email } })).body.success).toBe(true);
    }
    expect(await t.admin.mails(waiting)).toHaveLength(2);
    expect(await t.admin.mails(verified)).toHaveLength(1);
    // Only the newest link works.
    const [first, second] = await t.admin.mails(waiting);
    expect((await t.api.get(`/auth/verify-email?token=${first!.token}`)).status).toBe(400);
    expect((await t.api.get(`/auth/verify-email?token=${second!.token}`)).status).toBe(200);
  });

  it('refuses a second account for the same address, naming the provider of a password-less one', async () => {
    const email = uniqueEmail('taken');
    await signUpVerified(email, 'pw');
    const again = await t.api.post('/auth/register', { json: { email, password: 'other' } });
    expect(again.status).toBe(409);
    expect(again.body.error.code).toBe('USER_EXISTS');

    const google = uniqueEmail('google');
    t.backend.state.users.findOrCreate({
      email: google,
      passwordHash: null,
      provider: 'google',
      emailVerified: true,
    });
    const clash = await t.api.post('/auth/register', { json: { email: google, password: 'pw' } });
    expect(clash.body.error).toEqual({
      code: 'USER_EXISTS_GOOGLE',
      message: 'This email is registered with Google',
    });
  });

  it('makes one account for an address however many sign-ups for it run at once', async () => {
    const email = uniqueEmail('race');
    const answers = await Promise.all(
      Array.from({ length: 100 }, (_, i) => t.api.post('/auth/register', { json: { email, password: `pw-${i}` } })),
    );
    const winners = answers.flatMap((answer, i) => (answer.status === 201 ? [i] : []));
    expect(winners).toHaveLength(1);
    const refusals = answers.filter((answer) => answer.status !== 201);
    expect(new Set(refusals.map((answer) => `${answer.status} ${answer.body.error.code}`))).toEqual(
      new Set(['409 USER_EXISTS']),
    );
    const winner = winners[0]!;
    expect(t.backend.state.users.byEmail(email)?.id).toBe(answers[winner]!.body.user.id);
    const mails = await t.admin.mails(email);
    expect(mails).toHaveLength(1);

    await t.api.get(`/auth/verify-email?token=${mails[0]!.token}`);
    const login = await t.api.post('/auth/login', { json: { email, password: `pw-${winner}` } });
    expect(login.status).toBe(200);
  });
});

describe('e-mail sign-in refusals', () => {
  it.each([
    ['an unknown address', 'nobody', 'pw', 401, 'INVALID_CREDENTIALS'],
    ['a wrong password', 'known', 'wrong', 401, 'INVALID_CREDENTIALS'],
    ['an account made through Microsoft', 'microsoft', 'pw', 401, 'OAUTH_ACCOUNT_MICROSOFT'],
  ])('refuses %s', async (_case, who, password, status, code) => {
    const email = uniqueEmail(who);
    if (who === 'known') await t.admin.seedUser({ email, password: 'right' });
    if (who === 'microsoft') {
      t.backend.state.users.findOrCreate({
        email,
        passwordHash: null,
        provider: 'microsoft',
        emailVerified: true,
      });
    }
    const answer = await t.api.post('/auth/login', { json: { email, password } });
    expect(answer.status).toBe(status);
    expect(answer.body).toMatchObject({ success: false, error: { code } });
  });
});

describe('password reset', () => {
  it('mails a reset link, sets the new password once, and ends the old sessions', async () => {
    const email = uniqueEmail('reset');
    const { token: oldSession } = await t.admin.seedUser({ email, password: 'old-password' });
    const request = await t.api.post('/auth/request-password-reset', {
      json: { email: ` ${email.toUpperCase()}` },
    });
    expect(request.body.success).toBe(true);
    const [mail] = await t.admin.mails(email);
    // The desktop client sends no source, so the link leads to the web portal.
    expect(mail).toMatchObject({
      kind: 'password-reset',
      link: `https://app.quorvane.com/reset-password?token=${mail!.token}`,
    });

    const reset = await t.api.post('/auth/reset-password', {
      json: { token: mail!.token, password: 'new-password' },
    });
    expect(reset.body.success).toBe(true);
    const reused = await t.api.post('/auth/reset-password', {
      json: { token: mail!.token, password: 'third' },
    });
    expect(reused.status).toBe(400);
    expect(reused.body.error.message).toBe('This reset link is invalid or has expired.');

    expect((await t.api.get('/api/account/profile', { token: oldSession })).status).toBe(401);
    expect((await t.api.post('/auth/login', { json: { email, password: 'old-password' } })).status).toBe(401);
    expect((await t.api.post('/auth/login', { json: { email, password: 'new-password' } })).status).toBe(200);
  });

  it('answers the same for an unknown address and sends nothing', async () => {
    const email = uniqueEmail('ghost');
    const answer = await t.api.post('/auth/request-password-reset', { json: { email, source: 'desktop' } });
    expect(answer.body.success).toBe(true);
    expect(await t.admin.mails(email)).toEqual([]);
  });

  it('gives desktop requests a link back into the app', async () => {
    const email = uniqueEmail('desk');
    await t.admin.seedUser({ email, password: 'pw' });
    await t.api.post('/auth/request-password-reset', { json: { email, source: 'desktop' } });
    const [mail] = await t.admin.mails(email);
    expect(mail!.link).toBe(`quorvane://reset-password?token=${mail!.token}`);
  });
});

describe('account', () => {
  it('updates turbo mode and refuses members the profile does not have', async () => {
    const { token } = await t.admin.seedUser({ email: uniqueEmail('turbo'), password: 'pw' });
    const update = await t.api.put('/api/account/profile', { token, json: { turboMode: true } });
    expect(update.body).toMatchObject({ success: true, data: { turboMode: true } });
    expect((await t.api.get('/api/account/profile', { token })).body.data.turboMode).toBe(true);
    const extra = await t.api.put('/api/account/profile', {
      token,
      json: { turboMode: false, isAdmin: true },
    });
    expect(extra.status).toBe(400);
  });

  it('issues one-time portal keys to signed-in users only', async () => {
    const { token } = await t.admin.seedUser({ email: uniqueEmail('portal'), password: 'pw' });
    const first = await t.api.post('/auth/portal-key', { token });
    const second = await t.api.post('/auth/portal-key', { token });
    expect(PortalKeyResponseSchema.parse(first.body).authKey).toEqual(expect.any(String));
    expect(first.body.authKey).not.toBe(second.body.authKey);
    expect((await t.api.post('/auth/portal-key')).status).toBe(401);
  });

  it('logs out by revoking the refresh token, and accepts a client with nothing stored', async () => {
    const { token, refreshToken } = await t.admin.seedUser({ email: uniqueEmail('logout'), password: 'pw' });
    expect((await t.api.post('/auth/logout', { token, json: { refreshToken } })).body).toEqual({
      success: true,
    });
    expect((await t.api.post('/auth/refresh', { json: { refreshToken } })).status).toBe(401);
    expect((await t.api.get('/api/account/profile', { token })).status).toBe(401);
    expect((await t.api.post('/auth/logout', { json: { refreshToken: null } })).body).toEqual({
      success: true,
    });
  });
});
