import type { ServerResponse } from 'node:http';

/** What a handler answers; the server writes it. */
export type Reply =
  | { status: number; json: unknown; headers?: Record<string, string> }
  | { status: number; html: string }
  | { status: 302 | 303; location: string }
  | { status: number; bytes: Buffer; contentType: string }
  /** The handler wrote (or keeps writing) the response itself, as the event stream does. */
  | { streaming: true };

export const ok = (json: unknown, status = 200): Reply => ({ status, json });
export const html = (page: string, status = 200): Reply => ({ status, html: page });
export const redirect = (location: string): Reply => ({ status: 302, location });

export function writeJson(
  res: ServerResponse,
  status: number,
  body: unknown,
  headers: Record<string, string> = {},
): void {
  const text = JSON.stringify(body);
  res.writeHead(status, {
    ...headers,
    'Content-Type': 'application/json; charset=utf-8',
    'Content-Length': Buffer.byteLength(text),
    'Cache-Control': 'no-store',
  });
  res.end(text);
}

export function writeReply(res: ServerResponse, reply: Reply): void {
  if ('streaming' in reply) return;
  if ('json' in reply) return writeJson(res, reply.status, reply.json, reply.headers);
  if ('bytes' in reply) {
    res.writeHead(reply.status, {
      'Content-Type': reply.contentType,
      'Content-Length': reply.bytes.length,
      'Cache-Control': 'no-store',
    });
    res.end(reply.bytes);
    return;
  }
  if ('location' in reply) {
    res.writeHead(reply.status, {
      Location: reply.location,
      'Content-Length': 0,
      'Cache-Control': 'no-store',
    });
    res.end();
    return;
  }
  res.writeHead(reply.status, {
    'Content-Type': 'text/html; charset=utf-8',
    'Content-Length': Buffer.byteLength(reply.html),
    'Cache-Control': 'no-store',
  });
  res.end(reply.html);
}
