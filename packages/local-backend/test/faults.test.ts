import { describe, expect, it } from 'vitest';
import { Api, uniqueEmail, useBackend } from './support.js';

const HARNESS_ORIGIN = 'http://127.0.0.1:5173';
const t = useBackend({ corsOrigins: ['app://localhost', HARNESS_ORIGIN] });

describe('fault switches', () => {
  it('forces a status with body and headers for a number of requests, then lets requests through', async () => {
    await t.admin.addFault({
      method: 'POST',
      path: '/auth/check-auth',
      status: 429,
      body: { success: false, error: 'Slow down' },
      headers: { 'retry-after': '7' },
      times: 2,
    });
    for (let i = 0; i < 2; i++) {
      const answer = await t.api.post('/auth/check-auth', {
        json: { key: 'k' },
        headers: { origin: 'app://localhost' },
      });
      expect(answer.status).toBe(429);
      expect(answer.body).toEqual({ success: false, error: 'Slow down' });
      expect(answer.headers.get('retry-after')).toBe('7');
      // Browsers can still read the forced answer and its retry-after.
      expect(answer.headers.get('access-control-allow-origin')).toBe('app://localhost');
      expect(answer.headers.get('access-control-expose-headers')).toContain('Retry-After');
    }
    expect((await t.api.post('/auth/check-auth', { json: { key: 'k' } })).status).toBe(404);
  });

  it('keeps a fault without a count until it is cleared, for every method but preflights', async () => {
    await t.admin.addFault({ method: '*', path: '/api/integrations/status', status: 500 });
    expect((await t.api.get('/api/integrations/status')).status).toBe(500);
    expect((await t.api.post('/api/integrations/status')).status).toBe(500);
    const preflight = await t.api.call('OPTIONS', '/api/integrations/status', {
      headers: { origin: 'app://localhost', 'access-control-request-method': 'GET' },
    });
    expect(preflight.status).toBe(204);
    await t.admin.clearFaults();
    expect((await t.api.get('/api/integrations/status')).status).toBe(401);
  });

  it('delays a request without blocking others', async () => {
    await t.admin.addFault({ method: 'GET', path: '/api/tasks/facets', delayMs: 400, times: 1 });
    const order: string[] = [];
    const slow = t.api.get('/api/tasks/facets').then((answer) => order.push(`slow ${answer.status}`));
    const quick = t.api.get('/').then((answer) => order.push(`quick ${answer.status}`));
    await Promise.all([slow, quick]);
    // The delayed request then runs normally (no session here, hence 401).
    expect(order).toEqual(['quick 200', 'slow 401']);
  });

  it('drops the connection without an answer', async () => {
    await t.admin.addFault({ method: 'POST', path: '/auth/login', drop: true, times: 1 });
    await expect(t.api.post('/auth/login', { json: {} })).rejects.toThrow();
    expect((await t.api.post('/auth/login', { json: {} })).status).toBe(400);
  });

  it('lets the route act first and then loses its answer, as a connection broken after a create', async () => {
    const email = uniqueEmail('lost-answer');
    const { token } = await t.admin.seedUser({ email, password: 'pw' });
    await t.admin.seedIntegration({ email, type: 'jira' });
    await t.admin.addFault({
      method: 'POST',
      path: '/api/tasks/create-integration',
      drop: true,
      afterRoute: true,
      times: 1,
    });
    await t.admin.addFault({
      method: 'POST',
      path: '/api/tasks/create-integration',
      status: 504,
      afterRoute: true,
      times: 1,
    });
    const json = { integrationType: 'jira', containerId: 'OPS', title: 'Half-heard' };
    await expect(t.api.post('/api/tasks/create-integration', { token, json })).rejects.toThrow();
    expect((await t.api.post('/api/tasks/create-integration', { token, json })).status).toBe(504);
    const history = await t.api.get('/api/tasks', { token });
    expect(history.body.data.map((task: { title: string }) => task.title)).toEqual(['Half-heard', 'Half-heard']);
  });

  it('forces a 401 once, so the client refresh path runs against a valid session', async () => {
    const { token } = await t.admin.seedUser({ email: uniqueEmail('forced'), password: 'pw' });
    await t.admin.addFault({ method: 'GET', path: '/api/account/profile', status: 401, times: 1 });
    expect((await t.api.get('/api/account/profile', { token })).status).toBe(401);
    expect((await t.api.get('/api/account/profile', { token })).status).toBe(200);
  });

  it('holds requests until released, then lets them reach their route', async () => {
    const { token } = await t.admin.seedUser({ email: uniqueEmail('held'), password: 'pw' });
    const { id } = await t.admin.addFault({ method: 'GET', path: '/api/account/profile', hold: true });
    const answers = [0, 1].map(() => t.api.get('/api/account/profile', { token }).then((answer) => answer.status));
    await expect.poll(async () => (await t.admin.faults()).find((fault) => fault.id === id)?.held).toBe(2);
    expect((await t.api.get('/')).status).toBe(200);

    await t.admin.releaseFault(id);

    expect(await Promise.all(answers)).toEqual([200, 200]);
    expect((await t.admin.faults()).find((fault) => fault.id === id)).toMatchObject({ hits: 2, held: 0 });
  });

  it('releases a held request with the forced status, and every held request when faults are cleared', async () => {
    await t.admin.clearFaults();
    const { id } = await t.admin.addFault({ method: 'POST', path: '/auth/login', hold: true, status: 503 });
    const forced = t.api.post('/auth/login', { json: {} });
    await t.admin.addFault({ method: 'POST', path: '/auth/register', hold: true });
    const cleared = t.api.post('/auth/register', { json: {} });
    await expect.poll(async () => (await t.admin.faults()).map((fault) => fault.held)).toEqual([1, 1]);

    await t.admin.releaseFault(id);
    expect((await forced).status).toBe(503);
    await t.admin.clearFaults();
    expect((await cleared).status).toBe(400);
  });

  it('refuses faults that would do nothing', async () => {
    await expect(t.admin.addFault({ path: '/auth/login' })).rejects.toThrow(/needs a status, a delay, drop or hold/);
  });
});

describe('request journal', () => {
  it('records method, path, status, client header and whether a token came, never the query', async () => {
    await t.api.get('/auth/verify-email?token=secret-token-value');
    const entries = await t.admin.requests();
    const entry = entries.findLast((candidate) => candidate.path === '/auth/verify-email');
    expect(entry).toEqual({
      method: 'GET',
      path: '/auth/verify-email',
      status: 400,
      client: 'desktop-win',
      authorized: false,
      origin: null,
    });
    expect(JSON.stringify(entries)).not.toContain('secret-token-value');
  });
});

describe('CORS', () => {
  it.each(['app://localhost', HARNESS_ORIGIN])(
    'answers preflights from %s with the client headers allowed',
    async (origin) => {
      const preflight = await t.api.call('OPTIONS', '/api/transcribe', {
        headers: {
          origin,
          'access-control-request-method': 'POST',
          'access-control-request-headers': 'authorization,content-type,x-quorvane-client',
        },
      });
      expect(preflight.status).toBe(204);
      expect(preflight.headers.get('access-control-allow-origin')).toBe(origin);
      const allowed = preflight.headers.get('access-control-allow-headers')!.toLowerCase();
      for (const header of ['authorization', 'content-type', 'x-quorvane-client']) expect(allowed).toContain(header);
      expect(preflight.headers.get('access-control-allow-methods')).toContain('PUT');
    },
  );

  it('gives no CORS headers to other origins', async () => {
    const answer = await t.api.get('/desktop/latest.json', { headers: { origin: 'https://evil.example' } });
    expect(answer.headers.get('access-control-allow-origin')).toBeNull();
  });
});

describe('without admin', () => {
  const plain = useBackend({ admin: false });

  it('refuses every admin endpoint', async () => {
    const answer = await new Api(plain.backend.url).post('/__admin/reset');
    expect(answer.status).toBe(403);
    expect(answer.body.error.code).toBe('ADMIN_DISABLED');
    expect((await new Api(plain.backend.url).get('/__admin/mails')).status).toBe(403);
  });
});

describe('reset', () => {
  it('forgets users, faults and sessions', async () => {
    const email = uniqueEmail('reset');
    const { token } = await t.admin.seedUser({ email, password: 'pw' });
    await t.admin.addFault({ method: 'GET', path: '/', status: 503 });
    await t.admin.reset();
    expect((await t.api.get('/')).status).toBe(200);
    expect((await t.api.get('/api/account/profile', { token })).status).toBe(401);
    expect(t.backend.state.users.byEmail(email)).toBeUndefined();
  });
});
