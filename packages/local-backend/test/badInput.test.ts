import { request } from 'node:http';
import { describe, expect, it } from 'vitest';
import { useBackend } from './support.js';

const t = useBackend();

/** A raw request, for bodies that fetch would not send (chunked uploads without a length). */
function rawPost(
  path: string,
  headers: Record<string, string>,
  chunks: Buffer[],
): Promise<{ status: number; body: string }> {
  return new Promise((resolve, reject) => {
    const req = request(`${t.api.url}${path}`, { method: 'POST', headers }, (res) => {
      let body = '';
      res.setEncoding('utf8');
      res.on('data', (chunk: string) => (body += chunk));
      res.on('end', () => resolve({ status: res.statusCode ?? 0, body }));
    });
    req.on('error', reject);
    for (const chunk of chunks) req.write(chunk);
    req.end();
  });
}

const MiB = 1024 * 1024;

describe('bad input', () => {
  it.each([
    ['malformed JSON', '/auth/login', 'application/json', '{"email": ', 400, 'MALFORMED_JSON'],
    [
      'a JSON body sent as text',
      '/auth/login',
      'text/plain',
      '{"email":"a@b.co","password":"x"}',
      400,
      'UNSUPPORTED_CONTENT_TYPE',
    ],
    [
      'a form where JSON is expected',
      '/auth/refresh',
      'application/x-www-form-urlencoded',
      'refreshToken=x',
      400,
      'UNSUPPORTED_CONTENT_TYPE',
    ],
    ['a JSON array', '/auth/login', 'application/json', '[1,2]', 400, 'VALIDATION_ERROR'],
    ['JSON null', '/auth/check-auth', 'application/json', 'null', 400, 'VALIDATION_ERROR'],
    ['JSON where a form upload is expected', '/api/transcribe', 'application/json', '{}', 401, 'UNAUTHORIZED'],
  ])('answers %s with a clear error', async (_case, path, type, body, status, code) => {
    const answer = await t.api.post(path, { headers: { 'content-type': type }, body });
    expect(answer.status).toBe(status);
    expect(answer.body.error.code).toBe(code);
  });

  it('refuses JSON bodies over 1 MiB, announced or streamed', async () => {
    const big = JSON.stringify({ email: 'a@b.co', password: 'x'.repeat(MiB) });
    const announced = await t.api.post('/auth/login', {
      headers: { 'content-type': 'application/json' },
      body: big,
    });
    expect(announced.status).toBe(413);
    expect(announced.body.error.message).toBe('Request body exceeds 1 MiB');
    const chunk = Buffer.alloc(256 * 1024, 'x');
    const streamed = await rawPost('/auth/login', { 'content-type': 'application/json' }, [
      chunk,
      chunk,
      chunk,
      chunk,
      chunk,
    ]);
    expect(streamed.status).toBe(413);
  });

  it('refuses uploads over 25 MiB and malformed multipart bodies', async () => {
    const { token } = await t.admin.seedUser({ email: 'uploader@example.com', password: 'pw' });
    const auth = { authorization: `Bearer ${token}` };
    const huge = new FormData();
    huge.append('audio', new Blob([new Uint8Array(26 * MiB)], { type: 'audio/webm' }), 'recording.webm');
    const tooBig = await t.api.post('/api/transcribe', { token, body: huge });
    expect(tooBig.status).toBe(413);
    expect(tooBig.body.error.message).toBe('Request body exceeds 25 MiB');

    const noBoundary = await rawPost('/api/transcribe', { ...auth, 'content-type': 'multipart/form-data' }, [
      Buffer.from('x'),
    ]);
    expect(noBoundary.status).toBe(400);
    const garbage = await rawPost('/api/transcribe', { ...auth, 'content-type': 'multipart/form-data; boundary=XYZ' }, [
      Buffer.from('this is not multipart'),
    ]);
    expect(garbage.status).toBe(400);
    expect(JSON.parse(garbage.body).error.code).toBe('MALFORMED_MULTIPART');
  });

  it('answers unknown paths, wrong methods and broken escapes', async () => {
    expect((await t.api.get('/api/nothing/here')).status).toBe(404);
    const wrongMethod = await t.api.call('DELETE', '/api/tasks/facets');
    expect(wrongMethod.status).toBe(405);
    expect(wrongMethod.headers.get('allow')).toBe('GET');
    const escape = await t.api.post('/api/integrations/%E0%A4%A/verify');
    expect(escape.status).toBe(400);
    expect(escape.body.error.code).toBe('MALFORMED_URL');
  });

  it('still serves after all of the above', async () => {
    const answer = await t.api.get('/');
    expect(answer.status).toBe(200);
  });
});
