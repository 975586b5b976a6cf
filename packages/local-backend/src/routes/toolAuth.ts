/**
 * Connecting a task tool through its OAuth page. The client asks for the tool's authorisation
 * address; the tool sends the browser back to the callback here, which stores the connection and,
 * for the desktop app's browser flow, hands over to the app with `quorvane://oauth/<tool>/done`,
 * or, for Trello in the app's OAuth window, sends that window to the client's callback notice.
 */
import {
  INTEGRATION_OAUTH_CALLBACK_PATH_SUFFIX,
  INTEGRATION_OAUTH_INIT_PATH_PREFIX,
  IntegrationOAuthCallbackQuerySchema,
  IntegrationOAuthInitQuerySchema,
  IntegrationTypeParamsSchema,
  TrelloInitQuerySchema,
} from '../contracts.js';
import {
  clientSource,
  requireUser,
  selfOrigin,
  validParams,
  validQuery,
  type Ctx,
  type Handler,
} from '../http/context.js';
import { html, ok, redirect, type Reply } from '../http/reply.js';
import type { RouteDef } from '../http/router.js';
import { notice } from '../pages/html.js';
import { TOOLS, type ToolInfo } from '../tools.js';
import { refuseGated } from './integrationGuards.js';
import { authorizationUrl } from './oauthShared.js';

const DEEP_LINK_SOURCE = 'desktop_deeplink';
/** Trello's start from the desktop app, signed in through the shell's OAuth window. */
const WINDOW_SOURCE = 'desktop';

const startAuthorisation: Handler = (ctx) => {
  const user = requireUser(ctx);
  const { type } = validParams(ctx, IntegrationTypeParamsSchema);
  const query = validQuery(ctx, type === 'TRELLO' ? TrelloInitQuerySchema : IntegrationOAuthInitQuerySchema);
  refuseGated(type);
  const surface = clientSource(ctx) ?? 'web';
  const state = ctx.app.state.oauth.startToolAuthorisation({
    type,
    userId: user.id,
    source: query.source ?? surface,
    surface,
  });
  const tool = TOOLS[type];
  return ok({
    success: true,
    data: { authUrl: authorizationUrl(tool.authorizeUrl, selfOrigin(ctx), tool.key, state) },
  });
};

/** Where the OAuth window goes once Trello is connected: the client's own callback notice. */
const TRELLO_CALLBACK_PAGE = '/auth/trello-callback.html';

function done(ctx: Ctx, tool: ToolInfo, source: string, outcome: { ok: true } | { ok: false; error: string }): Reply {
  if (source === DEEP_LINK_SOURCE) {
    const query = outcome.ok ? 'status=ok' : `status=error&error=${encodeURIComponent(outcome.error)}`;
    return redirect(`quorvane://oauth/${tool.key}/done?${query}`);
  }
  if (outcome.ok && tool.key === 'trello' && source === WINDOW_SOURCE) {
    return redirect(`${ctx.app.options.shellPageOrigin}${TRELLO_CALLBACK_PAGE}`);
  }
  return outcome.ok
    ? html(notice(`${tool.name} connected`, 'You can close this window and return to Quorvane.'))
    : html(notice(`${tool.name} not connected`, outcome.error));
}

const finishAuthorisation: Handler = (ctx) => {
  const { type } = validParams(ctx, IntegrationTypeParamsSchema);
  const query = validQuery(ctx, IntegrationOAuthCallbackQuerySchema);
  const tool = TOOLS[type];
  const { oauth, integrations } = ctx.app.state;
  const flow = query.state === undefined ? undefined : oauth.flow(query.state);
  if (query.state === undefined || flow?.kind !== 'tool' || flow.authorisation.type !== type) {
    return html(notice('Link expired', `This ${tool.name} authorisation is invalid or has expired.`), 400);
  }
  oauth.finish(query.state);
  const { authorisation } = flow;
  const identity = query.code === undefined ? undefined : oauth.redeemCode(query.code, query.state);
  if (query.error !== undefined || !identity) {
    return done(ctx, tool, authorisation.source, { ok: false, error: `${tool.name} authorisation was denied.` });
  }
  integrations.connect(
    authorisation.userId,
    type,
    { userEmail: identity.email, workspaceName: `${identity.name ?? 'Local'} workspace` },
    authorisation.surface,
  );
  return done(ctx, tool, authorisation.source, { ok: true });
};

// Trello's start path (`/auth/trello`) is the same pattern; its query schema is chosen inside.
export const toolAuthRoutes: RouteDef<Handler>[] = [
  { method: 'GET', path: `${INTEGRATION_OAUTH_INIT_PATH_PREFIX}:type`, handler: startAuthorisation },
  {
    method: 'GET',
    path: `${INTEGRATION_OAUTH_INIT_PATH_PREFIX}:type${INTEGRATION_OAUTH_CALLBACK_PATH_SUFFIX}`,
    handler: finishAuthorisation,
  },
];
