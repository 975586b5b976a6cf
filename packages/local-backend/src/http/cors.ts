/**
 * Cross-origin access for the pages that call the backend: the shell's page origin and the browser
 * harness's. Other origins get no CORS headers, so browsers keep them out, as the real service does.
 */
import type { IncomingMessage, ServerResponse } from 'node:http';

const ALLOWED_HEADERS = 'Authorization, Content-Type, X-Quorvane-Client';
const ALLOWED_METHODS = 'GET, POST, PUT, DELETE, OPTIONS';

/** Sets the CORS headers; answers and returns true when the request is a preflight. */
export function handleCors(req: IncomingMessage, res: ServerResponse, allowed: ReadonlySet<string>): boolean {
  const origin = req.headers.origin;
  const permitted = origin !== undefined && allowed.has(origin);
  res.setHeader('Vary', 'Origin');
  if (permitted) {
    res.setHeader('Access-Control-Allow-Origin', origin);
    // The client reads `retry-after` on 429 answers; browsers hide it unless exposed.
    res.setHeader('Access-Control-Expose-Headers', 'Retry-After');
  }
  const preflight = req.method === 'OPTIONS' && req.headers['access-control-request-method'] !== undefined;
  if (!preflight) return false;
  if (permitted) {
    res.setHeader('Access-Control-Allow-Methods', ALLOWED_METHODS);
    res.setHeader('Access-Control-Allow-Headers', ALLOWED_HEADERS);
    res.setHeader('Access-Control-Max-Age', '600');
  }
  res.writeHead(204, { 'Content-Length': 0 });
  res.end();
  return true;
}
