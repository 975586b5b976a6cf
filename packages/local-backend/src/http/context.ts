/** One request as handlers see it, with the reading helpers every handler needs. */
import type { IncomingMessage, ServerResponse } from 'node:http';
import type { TLSSocket } from 'node:tls';
import type { App } from '../app.js';
import { SESSION_SOURCES, type SessionSource } from '../contracts.js';
import type { UserRecord } from '../state/users.js';
import { readJsonBody } from './body.js';
import { HttpError } from './errors.js';
import type { Reply } from './reply.js';
import { validate, type SchemaLike } from './validate.js';

export interface Ctx {
  app: App;
  req: IncomingMessage;
  res: ServerResponse;
  url: URL;
  params: Record<string, string>;
}

/** The origin this request reached, for links back to this server (http or https listener). */
export function selfOrigin(ctx: Ctx): string {
  const secure = (ctx.req.socket as Partial<TLSSocket>).encrypted === true;
  return `${secure ? 'https' : 'http'}://${ctx.req.headers.host ?? '127.0.0.1'}`;
}

export function queryObject(ctx: Ctx): Record<string, string> {
  return Object.fromEntries(ctx.url.searchParams);
}

export function validQuery<T>(ctx: Ctx, schema: SchemaLike<T>): T {
  return validate(schema, queryObject(ctx));
}

/** The JSON body checked against its contract; a request without a body counts as `{}`. */
export async function validBody<T>(ctx: Ctx, schema: SchemaLike<T>): Promise<T> {
  return validate(schema, (await readJsonBody(ctx.req)) ?? {});
}

export function validParams<T>(ctx: Ctx, schema: SchemaLike<T>): T {
  return validate(schema, ctx.params);
}

/** The surface named by the client header, when it is one the service knows. */
export function clientSource(ctx: Ctx): SessionSource | undefined {
  const header = ctx.req.headers['x-quorvane-client'];
  const value = Array.isArray(header) ? header[0] : header;
  return SESSION_SOURCES.find((source) => source === value);
}

function bearerToken(ctx: Ctx): string | undefined {
  const match = /^Bearer\s+(\S+)$/i.exec(ctx.req.headers.authorization ?? '');
  return match?.[1];
}

/** The signed-in user, or a 401 that tells an expired token apart from a bad or missing one. */
export function requireUser(ctx: Ctx): UserRecord {
  const token = bearerToken(ctx);
  if (!token) throw new HttpError(401, 'UNAUTHORIZED', 'Authentication required');
  const check = ctx.app.state.sessions.check(token);
  if (check.kind === 'expired') throw new HttpError(401, 'TOKEN_EXPIRED', 'Access token expired');
  const user = check.kind === 'valid' ? ctx.app.state.users.get(check.userId) : undefined;
  if (!user) throw new HttpError(401, 'INVALID_TOKEN', 'Invalid access token');
  return user;
}

export type Handler = (ctx: Ctx) => Promise<Reply> | Reply;
