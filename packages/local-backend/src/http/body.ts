/**
 * Reading request bodies with a size cap. Bodies are read whole: every endpoint here is small, and
 * the cap keeps a runaway upload from growing memory without bound.
 */
import type { IncomingMessage } from 'node:http';
import { HttpError, badRequest } from './errors.js';

export const JSON_LIMIT_BYTES = 1024 * 1024;
export const MULTIPART_LIMIT_BYTES = 25 * 1024 * 1024;

function tooLarge(limit: number): HttpError {
  return new HttpError(413, 'PAYLOAD_TOO_LARGE', `Request body exceeds ${limit / (1024 * 1024)} MiB`);
}

/**
 * The raw body, or a 413 when more than `limit` bytes are announced or received. The 413 is answered
 * only once the upload has ended (what is over the limit is read and dropped): answered while the
 * client still sends, it met a client that had not read it yet, and on a loaded machine the client
 * saw the connection reset instead, on that request and on the next one over the same connection.
 */
export function readBody(req: IncomingMessage, limit: number): Promise<Buffer<ArrayBuffer>> {
  const announced = Number(req.headers['content-length']);
  return new Promise((resolve, reject) => {
    const chunks: Buffer[] = [];
    let size = 0;
    let tooMuch = Number.isFinite(announced) && announced > limit;
    req.on('data', (chunk: Buffer) => {
      if (tooMuch) return;
      size += chunk.length;
      if (size > limit) {
        tooMuch = true;
        chunks.length = 0;
        return;
      }
      chunks.push(chunk);
    });
    req.on('end', () => (tooMuch ? reject(tooLarge(limit)) : resolve(Buffer.concat(chunks))));
    req.on('error', reject);
  });
}

function mediaType(req: IncomingMessage): string {
  return ((req.headers['content-type'] ?? '').split(';')[0] ?? '').trim().toLowerCase();
}

/** The parsed JSON body; `undefined` when the request carries none. */
export async function readJsonBody(req: IncomingMessage): Promise<unknown> {
  const raw = await readBody(req, JSON_LIMIT_BYTES);
  if (raw.length === 0) return undefined;
  const type = mediaType(req);
  if (type !== 'application/json' && !type.endsWith('+json')) {
    throw badRequest('Content-Type must be application/json', 'UNSUPPORTED_CONTENT_TYPE');
  }
  try {
    return JSON.parse(raw.toString('utf8')) as unknown;
  } catch {
    throw badRequest('Malformed JSON body', 'MALFORMED_JSON');
  }
}

/** A multipart form, parsed by the platform's own form-data reader. */
export async function readMultipartBody(req: IncomingMessage): Promise<FormData> {
  const contentType = req.headers['content-type'] ?? '';
  if (mediaType(req) !== 'multipart/form-data') {
    req.resume();
    throw badRequest('Content-Type must be multipart/form-data', 'UNSUPPORTED_CONTENT_TYPE');
  }
  if (!/;\s*boundary=/i.test(contentType)) {
    req.resume();
    throw badRequest('The multipart boundary is missing', 'MALFORMED_MULTIPART');
  }
  const raw = await readBody(req, MULTIPART_LIMIT_BYTES);
  try {
    // eslint-disable-next-line @typescript-eslint/no-deprecated -- a capped body already in memory
    return await new Response(raw, { headers: { 'content-type': contentType } }).formData();
  } catch {
    throw badRequest('Malformed multipart body', 'MALFORMED_MULTIPART');
  }
}

/** Drains a body the endpoint does not read, still enforcing the cap. */
export async function discardBody(req: IncomingMessage): Promise<void> {
  await readBody(req, JSON_LIMIT_BYTES);
}
