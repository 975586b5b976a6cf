/**
 * The integration event stream. Browsers' event-stream clients cannot send a bearer token, so the
 * client first trades its token for a single-use ticket, valid for 60 s, and opens the stream with it.
 */
import { INTEGRATION_EVENTS_PATH, SSE_TICKET_PATH } from '../contracts.js';
import { discardBody } from '../http/body.js';
import { requireUser, type Handler } from '../http/context.js';
import { HttpError, badRequest } from '../http/errors.js';
import { ok } from '../http/reply.js';
import type { RouteDef } from '../http/router.js';

const mintTicket: Handler = async (ctx) => {
  const user = requireUser(ctx);
  await discardBody(ctx.req);
  return ok({
    success: true,
    data: { ticket: ctx.app.state.streamTickets.issue(user.id), expiresInSeconds: 60 },
  });
};

const openStream: Handler = (ctx) => {
  const ticket = ctx.url.searchParams.get('ticket');
  if (!ticket) throw badRequest('Ticket is required', 'TICKET_REQUIRED');
  const userId = ctx.app.state.streamTickets.take(ticket);
  if (userId === undefined || !ctx.app.state.users.get(userId)) {
    throw new HttpError(401, 'INVALID_TICKET', 'Stream ticket is invalid, used or expired');
  }
  ctx.app.events.open(userId, ctx.res);
  return { streaming: true };
};

export const eventRoutes: RouteDef<Handler>[] = [
  { method: 'POST', path: SSE_TICKET_PATH, handler: mintTicket },
  { method: 'GET', path: INTEGRATION_EVENTS_PATH, handler: openStream },
];
