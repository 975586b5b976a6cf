/**
 * Signing in to the service through Google or Microsoft. The client makes a one-time poll key,
 * passes it when asking for the provider's address, and polls `check-auth` with it until the
 * provider's callback has produced a token pair.
 */
import { randomUUID } from 'node:crypto';
import {
  CHECK_AUTH_PATH,
  CheckAuthSchema,
  GOOGLE_CALLBACK_PATH,
  GOOGLE_INIT_PATH,
  GoogleCallbackQuerySchema,
  GoogleInitQuerySchema,
  MICROSOFT_CALLBACK_PATH,
  MICROSOFT_INIT_PATH,
  MicrosoftCallbackQuerySchema,
  MicrosoftInitQuerySchema,
  SESSION_SOURCES,
} from '../contracts.js';
import { clientSource, selfOrigin, validBody, validQuery, type Handler } from '../http/context.js';
import { HttpError } from '../http/errors.js';
import { html, ok } from '../http/reply.js';
import type { RouteDef } from '../http/router.js';
import { notice } from '../pages/html.js';
import type { State } from '../state/index.js';
import type { Identity } from '../state/oauthFlows.js';
import { toWireUser } from '../state/users.js';
import { IDENTITY_PROVIDERS, type IdentityProvider } from '../tools.js';
import { authorizationUrl } from './oauthShared.js';

function startSignIn(provider: IdentityProvider, schema: typeof GoogleInitQuerySchema): Handler {
  return (ctx) => {
    const query = validQuery(ctx, schema);
    const querySource = SESSION_SOURCES.find((source) => source === query.source);
    const source = clientSource(ctx) ?? querySource ?? 'web';
    // A caller that will not poll still gets a working sign-in.
    const state = ctx.app.state.oauth.startSignIn(provider, query.key ?? randomUUID(), source);
    const authUrl = authorizationUrl(IDENTITY_PROVIDERS[provider].authorizeUrl, selfOrigin(ctx), provider, state);
    return ok({ success: true, data: { authUrl } });
  };
}

/** An account for the provider's identity: the existing one for that address, else a new one. */
function accountFor(state: State, provider: IdentityProvider, identity: Identity) {
  const { user, created } = state.users.findOrCreate({
    email: identity.email,
    passwordHash: null,
    name: identity.name,
    provider,
    emailVerified: true,
  });
  if (!created) {
    user.providers.add(provider);
    user.emailVerified = true;
    user.name ??= identity.name;
  }
  return user;
}

function finishSignIn(provider: IdentityProvider, schema: typeof GoogleCallbackQuerySchema): Handler {
  const providerName = IDENTITY_PROVIDERS[provider].name;
  return (ctx) => {
    const query = validQuery(ctx, schema);
    const { oauth } = ctx.app.state;
    const flow = query.state === undefined ? undefined : oauth.flow(query.state);
    if (query.state === undefined || flow?.kind !== 'sign-in' || flow.signIn.provider !== provider) {
      return html(
        notice('Sign-in expired', 'This sign-in link is invalid or has expired. Start again from Quorvane.'),
        400,
      );
    }
    oauth.finish(query.state);
    const identity = query.code === undefined ? undefined : oauth.redeemCode(query.code, query.state);
    if (query.error !== undefined || !identity) {
      flow.signIn.outcome = {
        kind: 'failed',
        message: `${providerName} sign-in was cancelled. Please try again.`,
      };
      return html(notice('Sign-in cancelled', `${providerName} sign-in did not complete. You can close this window.`));
    }
    const user = accountFor(ctx.app.state, provider, identity);
    const pair = ctx.app.state.sessions.issue(user.id, flow.signIn.source);
    flow.signIn.outcome = { kind: 'complete', userId: user.id, pair };
    return html(notice("You're signed in", 'You can close this window and return to Quorvane.'));
  };
}

const checkAuth: Handler = async (ctx) => {
  const { key } = await validBody(ctx, CheckAuthSchema);
  const { oauth, users } = ctx.app.state;
  const signIn = oauth.signIn(key);
  if (!signIn) throw new HttpError(404, 'AUTH_KEY_NOT_FOUND', 'No sign-in is waiting for this key');
  const { outcome } = signIn;
  if (outcome.kind === 'pending') return ok({ success: true, data: { status: 'pending' } });
  // The outcome is handed out once.
  oauth.forgetSignIn(key);
  if (outcome.kind === 'failed') throw new HttpError(400, 'OAUTH_FAILED', outcome.message);
  const user = users.get(outcome.userId);
  if (!user) throw new HttpError(404, 'USER_NOT_FOUND', 'The account of this sign-in no longer exists');
  return ok({ success: true, data: { status: 'complete', ...outcome.pair, user: toWireUser(user) } });
};

export const signInRoutes: RouteDef<Handler>[] = [
  { method: 'GET', path: GOOGLE_INIT_PATH, handler: startSignIn('google', GoogleInitQuerySchema) },
  { method: 'GET', path: MICROSOFT_INIT_PATH, handler: startSignIn('microsoft', MicrosoftInitQuerySchema) },
  { method: 'GET', path: GOOGLE_CALLBACK_PATH, handler: finishSignIn('google', GoogleCallbackQuerySchema) },
  {
    method: 'GET',
    path: MICROSOFT_CALLBACK_PATH,
    handler: finishSignIn('microsoft', MicrosoftCallbackQuerySchema),
  },
  { method: 'POST', path: CHECK_AUTH_PATH, handler: checkAuth },
];
