/** E-mail sign-up and sign-in, sessions, password reset and e-mail verification. */
import type { App } from '../app.js';
import {
  LOGIN_PATH,
  LOGOUT_PATH,
  LoginSchema,
  LogoutSchema,
  REFRESH_PATH,
  REGISTER_PATH,
  REQUEST_PASSWORD_RESET_PATH,
  RESEND_VERIFICATION_PATH,
  RESET_PASSWORD_PATH,
  RefreshSchema,
  RegisterSchema,
  RequestPasswordResetSchema,
  ResendVerificationSchema,
  ResetPasswordSchema,
  VERIFY_EMAIL_PATH,
  VerifyEmailQuerySchema,
} from '../contracts.js';
import { clientSource, validBody, validQuery, type Ctx, type Handler } from '../http/context.js';
import { HttpError } from '../http/errors.js';
import { ok } from '../http/reply.js';
import type { RouteDef } from '../http/router.js';
import { hashPassword, verifyPassword } from '../state/passwords.js';
import { toWireUser, type UserRecord } from '../state/users.js';
import { IDENTITY_PROVIDERS, type IdentityProvider } from '../tools.js';

function firstProvider(user: UserRecord): IdentityProvider | undefined {
  return [...user.providers][0];
}

/** Links in e-mails lead back to the app for desktop requests and to the web portal otherwise. */
function emailLink(app: App, action: 'reset-password' | 'verify-email', token: string, desktop: boolean): string {
  const query = `?token=${encodeURIComponent(token)}`;
  return desktop ? `quorvane://${action}${query}` : `${app.options.portalOrigin}/${action}${query}`;
}

function sendVerification(app: App, user: UserRecord, desktop: boolean): void {
  const { verificationTokens, outbox } = app.state;
  verificationTokens.revokeWhere((userId) => userId === user.id);
  const token = verificationTokens.issue(user.id);
  const link = emailLink(app, 'verify-email', token, desktop);
  outbox.send({
    to: user.email,
    kind: 'email-verification',
    subject: 'Verify your email for Quorvane',
    text: `Welcome to Quorvane! Confirm your email address by opening this link: ${link}`,
    link,
    token,
  });
}

const isDesktop = (ctx: Ctx) => clientSource(ctx)?.startsWith('desktop') ?? false;

/** The answer to a sign-up for an address that already has an account. */
function userExists(existing: UserRecord): HttpError {
  const provider = existing.passwordHash === null ? firstProvider(existing) : undefined;
  if (provider) {
    return new HttpError(
      409,
      `USER_EXISTS_${provider.toUpperCase()}`,
      `This email is registered with ${IDENTITY_PROVIDERS[provider].name}`,
    );
  }
  return new HttpError(409, 'USER_EXISTS', 'An account with this email already exists');
}

const register: Handler = async (ctx) => {
  const { email, password } = await validBody(ctx, RegisterSchema);
  const { app } = ctx;
  // Checked before hashing so a taken address is answered at once; checked again by
  // `findOrCreate`, because another sign-up for it may have finished while this one hashed.
  const existing = app.state.users.byEmail(email);
  if (existing) throw userExists(existing);
  const verify = app.options.requireEmailVerification;
  const { user, created } = app.state.users.findOrCreate({
    email,
    passwordHash: await hashPassword(password),
    emailVerified: !verify,
  });
  if (!created) throw userExists(user);
  if (verify) {
    sendVerification(app, user, isDesktop(ctx));
    return ok({ success: true, user: toWireUser(user), verificationRequired: true }, 201);
  }
  const pair = app.state.sessions.issue(user.id, clientSource(ctx) ?? 'api');
  return ok({ success: true, user: toWireUser(user), ...pair }, 201);
};

const login: Handler = async (ctx) => {
  const { email, password } = await validBody(ctx, LoginSchema);
  const { state } = ctx.app;
  const user = state.users.byEmail(email);
  const invalid = new HttpError(401, 'INVALID_CREDENTIALS', 'Invalid email or password');
  if (!user) throw invalid;
  if (user.passwordHash === null) {
    const provider = firstProvider(user) ?? 'google';
    const name = IDENTITY_PROVIDERS[provider].name;
    throw new HttpError(401, `OAUTH_ACCOUNT_${provider.toUpperCase()}`, `This account uses ${name} sign-in`);
  }
  if (!(await verifyPassword(password, user.passwordHash))) throw invalid;
  if (!user.emailVerified) {
    throw new HttpError(
      403,
      'EMAIL_NOT_VERIFIED',
      'Please verify your email address before signing in',
      {},
      { verificationRequired: true },
    );
  }
  const pair = state.sessions.issue(user.id, clientSource(ctx) ?? 'api');
  return ok({ success: true, user: toWireUser(user), ...pair });
};

const logout: Handler = async (ctx) => {
  const { refreshToken } = await validBody(ctx, LogoutSchema);
  if (refreshToken) ctx.app.state.sessions.revoke(refreshToken);
  return ok({ success: true });
};

const refresh: Handler = async (ctx) => {
  const { refreshToken } = await validBody(ctx, RefreshSchema);
  const { state } = ctx.app;
  const rotated = state.sessions.rotate(refreshToken);
  const user = rotated && state.users.get(rotated.userId);
  if (!rotated || !user) throw new HttpError(401, 'INVALID_REFRESH_TOKEN', 'Refresh token is invalid or expired');
  return ok({ success: true, ...rotated.pair, user: toWireUser(user) });
};

const requestPasswordReset: Handler = async (ctx) => {
  const { email, source } = await validBody(ctx, RequestPasswordResetSchema);
  const { app } = ctx;
  const user = app.state.users.byEmail(email);
  if (user) {
    app.state.resetTokens.revokeWhere((userId) => userId === user.id);
    const token = app.state.resetTokens.issue(user.id);
    const link = emailLink(app, 'reset-password', token, source === 'desktop');
    app.state.outbox.send({
      to: user.email,
      kind: 'password-reset',
      subject: 'Reset your Quorvane password',
      text: `Someone asked to reset the password of your Quorvane account. To choose a new one, open: ${link}`,
      link,
      token,
    });
  }
  // The same answer whether or not the account exists, so addresses cannot be probed.
  return ok({ success: true, message: 'If an account exists for that email, a reset link has been sent.' });
};

const resetPassword: Handler = async (ctx) => {
  const { token, password } = await validBody(ctx, ResetPasswordSchema);
  const { state } = ctx.app;
  const userId = state.resetTokens.take(token);
  const user = userId === undefined ? undefined : state.users.get(userId);
  if (!user) throw new HttpError(400, 'INVALID_TOKEN', 'This reset link is invalid or has expired.');
  user.passwordHash = await hashPassword(password);
  // Following the e-mailed link proves the mailbox.
  user.emailVerified = true;
  state.sessions.revokeUser(user.id);
  return ok({ success: true, message: 'Password updated' });
};

const verifyEmail: Handler = (ctx) => {
  const { token } = validQuery(ctx, VerifyEmailQuerySchema);
  const { state } = ctx.app;
  const userId = state.verificationTokens.take(token);
  const user = userId === undefined ? undefined : state.users.get(userId);
  if (!user) throw new HttpError(400, 'INVALID_TOKEN', 'This verification link is invalid or has expired.');
  user.emailVerified = true;
  return ok({ success: true, message: 'Email verified' });
};

const resendVerification: Handler = async (ctx) => {
  const { email } = await validBody(ctx, ResendVerificationSchema);
  const user = ctx.app.state.users.byEmail(email);
  if (user && !user.emailVerified) sendVerification(ctx.app, user, isDesktop(ctx));
  return ok({
    success: true,
    message: 'If the address is waiting for verification, a new link has been sent.',
  });
};

export const authRoutes: RouteDef<Handler>[] = [
  { method: 'POST', path: REGISTER_PATH, handler: register },
  { method: 'POST', path: LOGIN_PATH, handler: login },
  { method: 'POST', path: LOGOUT_PATH, handler: logout },
  { method: 'POST', path: REFRESH_PATH, handler: refresh },
  { method: 'POST', path: REQUEST_PASSWORD_RESET_PATH, handler: requestPasswordReset },
  { method: 'POST', path: RESET_PASSWORD_PATH, handler: resetPassword },
  { method: 'GET', path: VERIFY_EMAIL_PATH, handler: verifyEmail },
  { method: 'POST', path: RESEND_VERIFICATION_PATH, handler: resendVerification },
];
