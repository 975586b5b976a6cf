/** The signed-in user's own record and the hand-over to the web portal. */
import { PORTAL_KEY_PATH, PROFILE_PATH, UpdateProfileSchema } from '../contracts.js';
import { discardBody } from '../http/body.js';
import { requireUser, validBody, type Handler } from '../http/context.js';
import { ok } from '../http/reply.js';
import type { RouteDef } from '../http/router.js';
import { toWireUser } from '../state/users.js';

const getProfile: Handler = (ctx) => ok({ success: true, data: toWireUser(requireUser(ctx)) });

const updateProfile: Handler = async (ctx) => {
  const user = requireUser(ctx);
  const changes = await validBody(ctx, UpdateProfileSchema);
  if (changes.name !== undefined) user.name = changes.name;
  if (changes.turboMode !== undefined) user.turboMode = changes.turboMode;
  return ok({ success: true, data: toWireUser(user) });
};

const portalKey: Handler = async (ctx) => {
  const user = requireUser(ctx);
  await discardBody(ctx.req);
  return ok({ success: true, authKey: ctx.app.state.portalKeys.issue(user.id) });
};

export const accountRoutes: RouteDef<Handler>[] = [
  { method: 'GET', path: PROFILE_PATH, handler: getProfile },
  { method: 'PUT', path: PROFILE_PATH, handler: updateProfile },
  { method: 'POST', path: PORTAL_KEY_PATH, handler: portalKey },
];
