/**
 * The request pipeline: CORS, then the admin endpoints or the fault switches, then the route. Every
 * failure becomes a JSON error answer; nothing a client sends can bring the server down.
 */
import type { IncomingMessage, ServerResponse } from 'node:http';
import type { App } from './app.js';
import { handleCors } from './http/cors.js';
import type { Handler } from './http/context.js';
import { HttpError } from './http/errors.js';
import { writeJson, writeReply } from './http/reply.js';
import { Router } from './http/router.js';
import { ADMIN_PREFIX, adminRoutes } from './routes/admin.js';
import { publicRoutes } from './routes/index.js';
import type { Fault } from './faults.js';

const publicRouter = new Router<Handler>(publicRoutes);
const adminRouter = new Router<Handler>(adminRoutes);

const sleep = (ms: number) => new Promise((resolve) => setTimeout(resolve, ms));

function sendError(res: ServerResponse, error: HttpError): void {
  if (res.headersSent) {
    res.destroy();
    return;
  }
  writeJson(res, error.status, error.body());
}

/** Applies a fault; true when it answered (or dropped) the request itself. */
async function applyFault(app: App, req: IncomingMessage, res: ServerResponse, fault: Fault): Promise<boolean> {
  await app.faults.holdFor(fault);
  if (fault.delayMs) await sleep(fault.delayMs);
  if (fault.drop && fault.afterRoute) {
    // Cut the answer off after its first bytes: a browser silently re-sends a request whose reused
    // connection closed before any answer came, and that would hide the lost answer under a retry.
    res.writeHead(200, { 'Content-Type': 'application/json' });
    res.write('{', () => req.socket.destroy());
    return true;
  }
  if (fault.drop) {
    req.socket.destroy();
    return true;
  }
  if (fault.status === undefined) return false;
  const body = fault.body ?? {
    success: false,
    error: { code: 'FORCED_FAULT', message: `Forced ${fault.status}` },
  };
  writeJson(res, fault.status, body, fault.headers);
  return true;
}

async function route(app: App, req: IncomingMessage, res: ServerResponse, url: URL): Promise<void> {
  const method = req.method ?? 'GET';
  const admin = url.pathname.startsWith(ADMIN_PREFIX);
  if (admin && !app.options.admin) {
    throw new HttpError(403, 'ADMIN_DISABLED', 'Admin endpoints are off; start the server with admin enabled');
  }
  const fault = admin ? undefined : app.faults.take(method, url.pathname);
  if (fault && !fault.afterRoute && (await applyFault(app, req, res, fault))) return;
  const match = (admin ? adminRouter : publicRouter).match(method, url.pathname);
  if (match.kind === 'none') throw new HttpError(404, 'NOT_FOUND', `No route for ${method} ${url.pathname}`);
  if (match.kind === 'wrong-method') {
    res.setHeader('Allow', match.allow.join(', '));
    throw new HttpError(405, 'METHOD_NOT_ALLOWED', `${method} is not allowed on ${url.pathname}`);
  }
  const reply = await match.handler({ app, req, res, url, params: match.params });
  if (fault?.afterRoute && (await applyFault(app, req, res, fault))) return;
  writeReply(res, reply);
}

/** After each request, whatever it changed; a write that fails costs the file, never the answer. */
function persist(app: App): void {
  try {
    app.persist?.();
  } catch (error) {
    console.error(`[local-backend] the state file could not be written: ${(error as Error).message}`);
  }
}

export function createRequestHandler(app: App): (req: IncomingMessage, res: ServerResponse) => void {
  const allowedOrigins = new Set(app.options.corsOrigins);
  return (req, res) => {
    const started = performance.now();
    let path = '?';
    res.on('close', () => {
      const status = res.headersSent ? res.statusCode : 0;
      app.journal.record({
        method: req.method ?? '?',
        path,
        status,
        client: req.headers['x-quorvane-client']?.toString() ?? null,
        authorized: /^Bearer\s+\S/i.test(req.headers.authorization ?? ''),
        origin: req.headers.origin ?? null,
      });
      app.options.log?.(`${req.method} ${path} ${status || 'dropped'} ${Math.round(performance.now() - started)}ms`);
      persist(app);
    });
    void (async () => {
      try {
        const url = new URL(req.url ?? '/', 'http://127.0.0.1');
        path = url.pathname;
        if (handleCors(req, res, allowedOrigins)) return;
        await route(app, req, res, url);
      } catch (error) {
        if (error instanceof HttpError) {
          sendError(res, error);
        } else if (error instanceof URIError || (error as { code?: unknown }).code === 'ERR_INVALID_URL') {
          sendError(res, new HttpError(400, 'MALFORMED_URL', 'The request URL is malformed'));
        } else {
          // Only the message: request data (tokens, passwords) must never reach the log.
          console.error(`[local-backend] ${req.method} ${path} failed: ${(error as Error).message}`);
          sendError(res, new HttpError(500, 'INTERNAL', 'Internal server error'));
        }
      }
    })();
  };
}
