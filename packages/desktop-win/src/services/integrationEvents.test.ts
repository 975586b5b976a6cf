import { afterEach, beforeEach, describe, expect, it, vi, type MockInstance } from 'vitest';
import { INTEGRATION_CHANGED_EVENT } from '../lib/appEvents';
import { installSessionStore, storedPair, type SessionStoreDouble } from '../lib/testing/sessionStore';
import {
  activeIntegrationEventStream,
  startIntegrationEventStream,
  stopIntegrationEventStream,
} from './integrationEvents';
import { FakeEventSource } from './testing/fakeEventSource';
import { useScriptedBackend, type Reply } from './testing/scriptedBackend';

const TICKET = '/auth/sse-ticket';
const ticketReply = (ticket = 'tick et/1'): Reply => ({ json: { success: true, data: { ticket } } });

/** Lets real I/O and promise chains run while `setTimeout` is faked. */
async function until(condition: () => boolean, what: string): Promise<void> {
  for (let round = 0; round < 500; round++) {
    if (condition()) return;
    await new Promise((resolve) => setImmediate(resolve));
  }
  throw new Error(`timed out waiting for ${what}`);
}

async function settle(): Promise<void> {
  for (let round = 0; round < 20; round++) await new Promise((resolve) => setImmediate(resolve));
}

describe('integration event stream', () => {
  const backend = useScriptedBackend();
  let store: SessionStoreDouble;
  let warn: MockInstance<Console['warn']>;
  let changes: unknown[];
  const onChange = (event: CustomEvent<unknown>) => changes.push(event.detail);

  const streams = () => FakeEventSource.instances;
  const latest = () => streams().at(-1)!;
  const mints = () => backend.requestsTo('POST', TICKET).length;

  beforeEach(() => {
    store = installSessionStore(storedPair('SECRET-ACCESS', 'SECRET-REFRESH'));
    FakeEventSource.instances = [];
    vi.stubGlobal('EventSource', FakeEventSource);
    vi.useFakeTimers({ toFake: ['setTimeout', 'clearTimeout'] });
    warn = vi.spyOn(console, 'warn').mockImplementation(() => undefined);
    changes = [];
    window.addEventListener(INTEGRATION_CHANGED_EVENT, onChange);
  });
  afterEach(() => {
    stopIntegrationEventStream();
    window.removeEventListener(INTEGRATION_CHANGED_EVENT, onChange);
    vi.useRealTimers();
    vi.unstubAllGlobals();
    vi.restoreAllMocks();
    store.restore();
  });

  it('mints a ticket with the access token and opens one stream however often it is started', async () => {
    backend.answer('POST', TICKET, ticketReply());
    startIntegrationEventStream(backend.origin);
    startIntegrationEventStream(backend.origin);
    await until(() => streams().length === 1, 'the stream');
    startIntegrationEventStream(backend.origin);
    await settle();

    expect(mints()).toBe(1);
    const [mint] = backend.requestsTo('POST', TICKET);
    expect(mint!.headers.authorization).toBe('Bearer SECRET-ACCESS');
    expect(mint!.headers['content-type']).toBe('application/json');
    expect(mint!.headers['x-quorvane-client']).toBeUndefined();
    expect(mint!.body).toBe('{}');
    expect(streams()).toHaveLength(1);
    expect(latest().url).toBe(`${backend.origin}/api/integrations/events?ticket=tick%20et%2F1`);
    expect(latest().init?.withCredentials).toBeFalsy();
    expect(activeIntegrationEventStream()).toBe(backend.origin);
  });

  it('raises each change as a window event and drops malformed data with one warning', async () => {
    backend.answer('POST', TICKET, ticketReply());
    startIntegrationEventStream(backend.origin);
    await until(() => streams().length === 1, 'the stream');
    latest().serverOpens();

    const change = { userId: 'u1', integrationType: 'ASANA', status: 'connected', source: 'web', at: 'now' };
    latest().serverSends('integration.changed', JSON.stringify(change));
    latest().serverSends('integration.changed', '{"integrationType": ');
    latest().serverSends('integration.changed', '\u0000garbage');
    const big = { ...change, note: 'x'.repeat(1 << 20) };
    latest().serverSends('integration.changed', JSON.stringify(big));
    latest().serverSends('something.else', '{}');

    expect(changes).toEqual([change, big]);
    expect(warn.mock.calls.map((call) => call[0])).toEqual([
      '[sse] dropped malformed integration.changed payload',
      '[sse] dropped malformed integration.changed payload',
    ]);
    expect(latest().closed).toBe(false);
  });

  it('backs off 1, 2, 4 s over failed mints, and starts again at 1 s once a stream has opened', async () => {
    let mint = 0;
    backend.answer('POST', TICKET, () =>
      ++mint <= 3
        ? { status: 500, json: { success: false } }
        : mint === 4
          ? ticketReply()
          : { json: { success: true, data: {} } },
    );
    startIntegrationEventStream(backend.origin);
    for (const [delay, count] of [
      [1000, 2],
      [2000, 3],
      [4000, 4],
    ] as const) {
      await until(() => warn.mock.calls.length === count - 1, `failed mint ${count - 1}`);
      vi.advanceTimersByTime(delay - 1);
      await settle();
      expect(mints()).toBe(count - 1);
      vi.advanceTimersByTime(1);
      await until(() => mints() === count, `mint ${count}`);
    }
    expect(warn.mock.calls[0]).toEqual([
      '[sse] ticket mint failed; will retry via reconnect loop',
      'SSE ticket mint failed: HTTP 500',
    ]);

    await until(() => streams().length === 1, 'the stream');
    latest().serverOpens();
    latest().serverFails(false);
    expect(latest().closed).toBe(true);
    vi.advanceTimersByTime(1000);
    await until(() => mints() === 5, 'the mint after the drop');
    await until(() => warn.mock.calls.length === 4, 'the empty payload warning');
    expect(warn.mock.calls[3]![1]).toBe('SSE ticket mint returned empty payload');
    expect(JSON.stringify(warn.mock.calls)).not.toContain('SECRET');
  });

  it('reconnects with a new ticket 1 s after a reconnect event', async () => {
    backend.answer('POST', TICKET, ticketReply());
    startIntegrationEventStream(backend.origin);
    await until(() => streams().length === 1, 'the stream');
    latest().serverOpens();
    const first = latest();

    first.serverSends('reconnect', '{}');
    first.serverSends('reconnect', '{}');
    first.serverFails(false);
    expect(first.closed).toBe(true);
    vi.advanceTimersByTime(999);
    await settle();
    expect(mints()).toBe(1);
    vi.advanceTimersByTime(1);
    await until(() => streams().length === 2, 'the second stream');
    expect(mints()).toBe(2);
  });

  it('leaves a stream closed for good off until a new start, and a start for the same URL keeps it off', async () => {
    backend.answer('POST', TICKET, ticketReply());
    startIntegrationEventStream(backend.origin);
    await until(() => streams().length === 1, 'the stream');
    latest().serverFails(true);
    vi.advanceTimersByTime(60_000);
    startIntegrationEventStream(backend.origin);
    await settle();
    expect(mints()).toBe(1);

    stopIntegrationEventStream();
    startIntegrationEventStream(backend.origin);
    await until(() => streams().length === 2, 'the new stream');
  });

  it('opens nothing when stopped while the ticket is on its way', async () => {
    let answer = () => undefined as void;
    backend.answer('POST', TICKET, { ...ticketReply(), after: new Promise<void>((resolve) => (answer = resolve)) });
    startIntegrationEventStream(backend.origin);
    await until(() => mints() === 1, 'the mint');
    stopIntegrationEventStream();
    answer();
    await settle();
    await new Promise((resolve) => setImmediate(resolve));
    expect(streams()).toHaveLength(0);
    expect(activeIntegrationEventStream()).toBeNull();
  });

  it('makes no request without a stored token, and a later start opens anew', async () => {
    store.restore();
    store = installSessionStore(null);
    backend.answer('POST', TICKET, ticketReply());
    startIntegrationEventStream(backend.origin);
    await settle();
    expect(backend.requests).toHaveLength(0);

    store.restore();
    store = installSessionStore(storedPair('SECRET-ACCESS', 'SECRET-REFRESH'));
    startIntegrationEventStream(backend.origin);
    await until(() => streams().length === 1, 'the stream');
  });

  it('while waiting to retry, a start opens at once with the count at 0; another URL replaces the stream', async () => {
    backend.answer('POST', TICKET, { status: 401, json: { success: false } });
    startIntegrationEventStream(backend.origin);
    await until(() => warn.mock.calls.length === 1, 'the failed mint');
    backend.answer('POST', TICKET, ticketReply());
    startIntegrationEventStream(backend.origin);
    await until(() => streams().length === 1, 'the stream');
    expect(mints()).toBe(2);

    const other = `${backend.origin}/other`;
    backend.answer('POST', `/other${TICKET}`, ticketReply('t2'));
    startIntegrationEventStream(other);
    await until(() => streams().length === 2, 'the stream for the other URL');
    expect(streams()[0]!.closed).toBe(true);
    expect(latest().url).toContain('/other/api/integrations/events?ticket=t2');
  });
});
