/**
 * The integration event stream in Chromium's own event-stream client, against the stand-in over
 * real HTTP: a change pushed by the backend makes the signed-in client load its integration list
 * again without a page reload; a stream answered 204 stays off; a dropped connection is retried
 * with a new ticket. Nothing on screen shows the list yet, so the checks read what the client asked
 * and was answered.
 */
import type { Page } from 'playwright-core';
import { beforeEach, describe, expect, it } from 'vitest';
import { useClientHarness } from './harness/index.js';

const e2e = useClientHarness();

const EVENTS = '/api/integrations/events';
const TICKET = '/auth/sse-ticket';
const STATUS = '/api/integrations/status';

let counter = 0;

interface Watched {
  page: Page;
  email: string;
  /** Every status answer the page received, in order. */
  statusAnswers: Array<{ integrations: Array<{ type: string; connected: boolean }> }>;
  /** Uncaught page errors and unhandled rejections. */
  pageErrors: string[];
  consoleLines: string[];
}

/** A signed-in client: the session is in the native store before the page starts. */
async function signedInClient(): Promise<Watched> {
  const email = `stream.${++counter}.${Date.now()}@example.com`;
  const { token, refreshToken } = await e2e.admin.seedUser({ email, password: 'pw-stream-1' });
  const { page } = await e2e.openApp({ session: JSON.stringify({ accessToken: token, refreshToken }) });
  const watched: Watched = { page, email, statusAnswers: [], pageErrors: [], consoleLines: [] };
  page.on('pageerror', (error) => watched.pageErrors.push(error.message));
  page.on('console', (message) => watched.consoleLines.push(message.text()));
  page.on('response', async (response) => {
    if (new URL(response.url()).pathname !== STATUS || response.request().method() !== 'GET') return;
    const body = (await response.json().catch(() => null)) as { data?: Watched['statusAnswers'][number] } | null;
    if (body?.data) watched.statusAnswers.push(body.data);
  });
  await page.goto(e2e.appUrl);
  await page.getByRole('region', { name: 'Voice capture' }).waitFor();
  return watched;
}

async function requestsTo(method: string, path: string) {
  return (await e2e.admin.requests()).filter((entry) => entry.method === method && entry.path === path);
}

/** How many streams of the user are open: a comment line reaches each and changes nothing. */
async function openStreams(email: string): Promise<number> {
  return (await e2e.admin.pushEvent({ email, raw: ': ping\n\n' })).delivered;
}

const asanaConnected = (answer: Watched['statusAnswers'][number]) =>
  answer.integrations.find((row) => row.type === 'ASANA')?.connected === true;

describe('integration event stream in Chromium', () => {
  beforeEach(async () => {
    await e2e.admin.clearFaults();
    await e2e.admin.clearRequests();
  });

  it('reloads the list without a page reload when the backend pushes a change, and shrugs off bad events', async () => {
    const client = await signedInClient();
    await expect.poll(() => openStreams(client.email)).toBe(1);
    await expect.poll(() => client.statusAnswers.length).toBeGreaterThanOrEqual(1);
    expect(client.statusAnswers.some(asanaConnected)).toBe(false);
    await client.page.evaluate(() => ((window as unknown as { marker: number }).marker = 7));

    // Connecting Asana elsewhere: the backend's own change event.
    await e2e.admin.seedIntegration({ email: client.email, type: 'asana' });
    await expect.poll(() => client.statusAnswers.some(asanaConnected)).toBe(true);
    expect(await client.page.evaluate(() => (window as unknown as { marker?: number }).marker)).toBe(7);

    // A burst of pushed events: one reload, half a second after the last.
    const before = client.statusAnswers.length;
    for (const status of ['connected', 'disconnected', 'connected'] as const) {
      await e2e.admin.pushEvent({ email: client.email, integrationType: 'NOTION', status });
    }
    await expect.poll(() => client.statusAnswers.length).toBe(before + 1);

    // Malformed data, a megabyte payload and garbage: at most one line each, no page error, the
    // stream stays up and the next good event still gets through.
    await e2e.admin.pushEvent({
      email: client.email,
      raw: 'event: integration.changed\ndata: {"integrationType":\n\n',
    });
    await e2e.admin.pushEvent({ email: client.email, raw: '\u0000\u0001 garbage without a frame\n\n' });
    await e2e.admin.pushEvent({
      email: client.email,
      integrationType: 'LINEAR',
      status: 'connected',
      padding: 1 << 20,
    });
    await expect.poll(() => client.statusAnswers.length).toBe(before + 2);
    expect(client.consoleLines.filter((line) => line.includes('[sse] dropped malformed'))).toHaveLength(1);
    expect(client.pageErrors).toEqual([]);
    expect(await openStreams(client.email)).toBe(1);
    await client.page.close();
  });

  it('leaves a stream answered 204 off', async () => {
    await e2e.admin.addFault({ method: 'GET', path: EVENTS, status: 204, body: null });
    const client = await signedInClient();
    const answered204 = async () => (await requestsTo('GET', EVENTS)).filter((entry) => entry.status === 204).length;
    await expect.poll(answered204).toBe(1);
    // Longer than the first two back-off steps together.
    await new Promise((resolve) => setTimeout(resolve, 3_500));
    expect(await requestsTo('POST', TICKET)).toHaveLength(1);
    expect(await answered204()).toBe(1);
    expect((await requestsTo('GET', EVENTS)).filter((entry) => entry.status !== 200)).toHaveLength(1);
    expect(await openStreams(client.email)).toBe(0);
    expect(client.pageErrors).toEqual([]);
    await client.page.close();
  });

  it('retries a dropped connection with a new ticket, and the new stream delivers', async () => {
    const client = await signedInClient();
    await expect.poll(() => openStreams(client.email)).toBe(1);
    expect(await requestsTo('POST', TICKET)).toHaveLength(1);

    // The connection dies mid-stream, as on a failing network: the client's own back-off (1 s)
    // brings a new ticket and a new stream, not the browser's retry with the spent ticket.
    expect((await e2e.admin.dropStreams()).dropped).toBe(1);
    await expect.poll(() => openStreams(client.email)).toBe(1);
    expect(await requestsTo('POST', TICKET)).toHaveLength(2);
    expect((await requestsTo('GET', EVENTS)).filter((entry) => entry.status === 401)).toEqual([]);

    await e2e.admin.seedIntegration({ email: client.email, type: 'asana' });
    await expect.poll(() => client.statusAnswers.some(asanaConnected)).toBe(true);
    expect(client.pageErrors).toEqual([]);
    await client.page.close();
  });
});
