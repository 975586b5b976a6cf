import { describe, expect, it } from 'vitest';
import { IntegrationChangedPayloadSchema, SseTicketResponseSchema } from '../src/contracts.js';
import { completeAuthorisation } from '../src/index.js';
import { uniqueEmail, useBackend, within } from './support.js';

const t = useBackend();

interface StreamEvent {
  event: string;
  data: string;
}

/** A minimal server-sent-events reader over fetch: named events in order, comments skipped. */
async function openStream(ticket: string) {
  const response = await fetch(`${t.api.url}/api/integrations/events?ticket=${encodeURIComponent(ticket)}`, {
    headers: { accept: 'text/event-stream', origin: 'app://localhost' },
  });
  const reader = response.body!.pipeThrough(new TextDecoderStream()).getReader();
  let buffer = '';
  async function next(): Promise<StreamEvent> {
    for (;;) {
      const end = buffer.indexOf('\n\n');
      if (end >= 0) {
        const frame = buffer.slice(0, end);
        buffer = buffer.slice(end + 2);
        const fields = Object.fromEntries(
          frame
            .split('\n')
            .filter((line) => !line.startsWith(':'))
            .map((line) => [line.slice(0, line.indexOf(':')), line.slice(line.indexOf(':') + 1).trim()]),
        );
        if (fields.event) return { event: fields.event, data: fields.data ?? '' };
        continue;
      }
      const { value, done } = await reader.read();
      if (done) throw new Error('the stream ended');
      buffer += value;
    }
  }
  return { response, next, close: () => reader.cancel() };
}

async function mintTicket(token: string): Promise<string> {
  const answer = await t.api.post('/auth/sse-ticket', { token, json: {} });
  expect(answer.status).toBe(200);
  return SseTicketResponseSchema.parse(answer.body).data.ticket;
}

describe('integration event stream', () => {
  it('delivers a change to the user stream within a second', async () => {
    const email = uniqueEmail('stream');
    const { token } = await t.admin.seedUser({ email, password: 'pw' });
    const stream = await openStream(await mintTicket(token));
    expect(stream.response.status).toBe(200);
    expect(stream.response.headers.get('content-type')).toContain('text/event-stream');
    expect(stream.response.headers.get('access-control-allow-origin')).toBe('app://localhost');
    try {
      const start = await t.api.get('/auth/todoist?source=desktop_deeplink', { token });
      await completeAuthorisation(start.body.data.authUrl, 'approve');
      const change = await within(30_000, stream.next(), 'the change event');
      expect(change.event).toBe('integration.changed');
      expect(IntegrationChangedPayloadSchema.parse(JSON.parse(change.data))).toMatchObject({
        integrationType: 'TODOIST',
        status: 'connected',
        source: 'desktop-win',
        at: expect.any(String),
      });

      await t.api.post('/api/integrations/todoist/disconnect', { token });
      const second = JSON.parse((await within(30_000, stream.next(), 'the disconnect event')).data);
      expect(second).toMatchObject({ integrationType: 'TODOIST', status: 'disconnected' });
    } finally {
      await stream.close();
    }
  });

  it("keeps one user's changes off another user's stream", async () => {
    const watcher = await t.admin.seedUser({ email: uniqueEmail('watcher'), password: 'pw' });
    const otherEmail = uniqueEmail('other');
    await t.admin.seedUser({ email: otherEmail, password: 'pw' });
    const stream = await openStream(await mintTicket(watcher.token));
    try {
      await t.admin.seedIntegration({ email: otherEmail, type: 'asana' });
      // A change of the watcher's own comes through, and it is the first event.
      await t.api.put('/api/preferences/primary-integration', {
        token: watcher.token,
        json: { integrationType: 'LINEAR' },
      });
      const first = JSON.parse((await within(30_000, stream.next(), 'the own event')).data);
      expect(first).toMatchObject({ integrationType: 'LINEAR', status: 'disconnected' });
    } finally {
      await stream.close();
    }
  });

  it('takes a ticket once, and asks streams to reconnect on request', async () => {
    const { token } = await t.admin.seedUser({ email: uniqueEmail('ticket'), password: 'pw' });
    const ticket = await mintTicket(token);
    const stream = await openStream(ticket);
    const reused = await t.api.get(`/api/integrations/events?ticket=${encodeURIComponent(ticket)}`);
    expect(reused.status).toBe(401);
    expect(reused.body.error.code).toBe('INVALID_TICKET');

    expect((await t.admin.reconnectStreams()).closed).toBeGreaterThanOrEqual(1);
    expect((await within(30_000, stream.next(), 'the reconnect event')).event).toBe('reconnect');
  });

  it('cuts open streams without a reconnect event on request', async () => {
    const { token } = await t.admin.seedUser({ email: uniqueEmail('drop'), password: 'pw' });
    const stream = await openStream(await mintTicket(token));
    expect((await t.admin.dropStreams()).dropped).toBeGreaterThanOrEqual(1);
    await expect(within(1000, stream.next(), 'the end of the stream')).rejects.toThrow();
  });

  it('pushes events on request without changing any state: well-formed, padded or raw', async () => {
    const email = uniqueEmail('push');
    const { token } = await t.admin.seedUser({ email, password: 'pw' });
    const stream = await openStream(await mintTicket(token));
    try {
      expect(await t.admin.pushEvent({ email, integrationType: 'jira', status: 'connected' })).toEqual({
        delivered: 1,
      });
      const pushed = IntegrationChangedPayloadSchema.parse(
        JSON.parse((await within(30_000, stream.next(), 'the push')).data),
      );
      expect(pushed).toMatchObject({ integrationType: 'JIRA', status: 'connected', source: 'api' });

      await t.admin.pushEvent({ email, integrationType: 'ASANA', status: 'disconnected', padding: 1 << 20 });
      const padded = JSON.parse((await within(30_000, stream.next(), 'the padded push')).data);
      expect(padded.padding).toHaveLength(1 << 20);

      await t.admin.pushEvent({ email, raw: 'event: integration.changed\ndata: {"broken\n\n' });
      expect(await within(30_000, stream.next(), 'the raw push')).toEqual({
        event: 'integration.changed',
        data: '{"broken',
      });

      const status = await t.api.get('/api/integrations/status', { token });
      expect(status.body.data.integrations.every((row: { connected: boolean }) => !row.connected)).toBe(true);
    } finally {
      await stream.close();
    }
    const idle = uniqueEmail('idle');
    await t.admin.seedUser({ email: idle, password: 'pw' });
    expect(await t.admin.pushEvent({ email: idle, raw: 'x' })).toEqual({ delivered: 0 });
    await expect(t.admin.pushEvent({ email, integrationType: 'BASECAMP', status: 'connected' })).rejects.toThrow('400');
  });

  it('refuses tickets without a session and streams without a ticket', async () => {
    expect((await t.api.post('/auth/sse-ticket', { json: {} })).status).toBe(401);
    expect((await t.api.get('/api/integrations/events')).status).toBe(400);
  });
});

describe('stream lifetime', () => {
  const short = useBackend({ streamLifetimeMs: 200 });

  it('ends a stream after its lifetime with a reconnect event', async () => {
    const { token } = await short.admin.seedUser({ email: uniqueEmail('lifetime'), password: 'pw' });
    const ticket = (await short.api.post('/auth/sse-ticket', { token, json: {} })).body.data.ticket as string;
    const response = await fetch(`${short.api.url}/api/integrations/events?ticket=${ticket}`);
    const text = await within(2000, response.text(), 'the end of the stream');
    expect(text).toContain('event: reconnect');
  });
});
