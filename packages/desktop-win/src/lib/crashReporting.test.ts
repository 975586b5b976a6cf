/**
 * Crash reporting with the real SDK. The reporting endpoint is a local HTTP server; the build-time
 * settings are stubbed per test and the module is loaded afresh, as a new page would.
 */
import { PROFILE_PATH, UserSchema } from '@quorvane/api-contracts';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { startLocalServer, type LocalServer } from './testing/localServer';

interface SentEvent {
  message?: string;
  level?: string;
  tags?: Record<string, string>;
  extra?: Record<string, unknown>;
  exception?: { values?: Array<{ value?: string }> };
}

let server: LocalServer | undefined;
/** Raw envelope bodies, as they arrived. */
let envelopes: string[];
let onEnvelope: () => void;

beforeEach(() => {
  envelopes = [];
  onEnvelope = () => undefined;
  vi.resetModules();
});

afterEach(async () => {
  await server?.close();
  server = undefined;
  vi.unstubAllEnvs();
  vi.restoreAllMocks();
  vi.doUnmock('./sentry');
});

async function startEndpoint(): Promise<string> {
  server = await startLocalServer((request, response) => {
    envelopes.push(request.body);
    onEnvelope();
    response.writeHead(200, { 'Access-Control-Allow-Origin': '*' });
    response.end('{}');
  });
  return `http://publickey@${server.origin.slice('http://'.length)}/1`;
}

/** The error and message events among the envelopes received so far. */
function sentEvents(): SentEvent[] {
  return envelopes.flatMap((envelope) => {
    const lines = envelope.split('\n');
    const events: SentEvent[] = [];
    for (let i = 1; i + 1 < lines.length; i += 2) {
      const item = JSON.parse(lines[i]!) as { type?: string };
      if (item.type === 'event') events.push(JSON.parse(lines[i + 1]!) as SentEvent);
    }
    return events;
  });
}

/** Resolves once `count` events have arrived; the test's own time-out bounds the wait. */
function eventsArrived(count: number): Promise<SentEvent[]> {
  return new Promise((resolve) => {
    const check = () => {
      const events = sentEvents();
      if (events.length >= count) resolve(events);
    };
    onEnvelope = check;
    check();
  });
}

describe('with a reporting endpoint', () => {
  it('sends captured errors and contract mismatches, tagged with the surface and scrubbed of secrets', async () => {
    vi.stubEnv('QUORVANE_SENTRY_DSN', await startEndpoint());
    vi.stubEnv('QUORVANE_SENTRY_TRACES_SAMPLE_RATE', '0');
    vi.spyOn(console, 'info').mockImplementation(() => undefined);
    const { initCrashReporting, captureCrashReport } = await import('./crashReporting');
    const { validateResponse } = await import('../utils/validateResponse');

    await initCrashReporting();
    console.info('[Auth] opening https://api.quorvane.com/auth/verify-email?token=SECRET-CRUMB');
    captureCrashReport(new Error('Render failed with Bearer SECRET-BEARER'), {
      componentStack: '\n    at AppContent',
      refreshToken: 'SECRET-REFRESH',
      request: {
        url: 'https://api.quorvane.com/api/integrations/events?ticket=SECRET-TICKET&since=1',
        headers: { Authorization: 'Bearer SECRET-AUTH' },
        data: '{"password":"SECRET-PASSWORD","email":"a@b.co"}',
      },
      nested: { deeper: { key: 'SECRET-KEY', token: 'SECRET-TOKEN' } },
    });
    captureCrashReport('a thrown text', { componentStack: 'at Somewhere' });
    const { isAdmin: _dropped, ...drifted } = {
      id: 'u1',
      email: 'a@b.co',
      name: null,
      picture: null,
      isAdmin: false,
      turboMode: false,
      hasPassword: true,
      createdAt: 'now',
    };
    expect(validateResponse(UserSchema, drifted, { path: PROFILE_PATH })).toBe(drifted);

    const events = await eventsArrived(3);

    const crash = events.find((event) => event.exception);
    expect(crash?.tags).toMatchObject({ surface: 'desktop-win' });
    expect(crash?.exception?.values?.[0]?.value).toBe('Render failed with Bearer [Filtered]');
    expect(crash?.extra).toMatchObject({
      componentStack: '\n    at AppContent',
      refreshToken: '[Filtered]',
      request: { url: expect.stringContaining('ticket=[Filtered]&since=1') },
    });

    const text = events.find((event) => event.message === 'a thrown text');
    expect(text).toMatchObject({
      level: 'error',
      tags: { surface: 'desktop-win' },
      extra: { componentStack: 'at Somewhere' },
    });

    const mismatch = events.find((event) => event.message === 'API contract mismatch: /api/account/profile');
    expect(mismatch).toMatchObject({
      level: 'warning',
      tags: { surface: 'desktop-win', contract_mismatch: 'true', endpoint: '/api/account/profile' },
      extra: { issues: [{ path: 'isAdmin', code: 'invalid_type' }], receivedKeys: Object.keys(drifted) },
    });

    const everything = envelopes.join('\n');
    expect(everything).toContain('[Filtered]');
    expect(everything).not.toContain('SECRET');
  });
});

describe('without a reporting endpoint', () => {
  it('never loads the SDK, so nothing leaves the machine', async () => {
    vi.stubEnv('QUORVANE_SENTRY_DSN', '');
    const loaded = vi.fn();
    vi.doMock('./sentry', () => {
      loaded();
      return {};
    });
    const fetchSpy = vi.spyOn(globalThis, 'fetch');
    const { initCrashReporting, captureCrashReport, reportContractMismatch } = await import('./crashReporting');

    await initCrashReporting();
    captureCrashReport(new Error('boom'), { componentStack: 'at App' });
    captureCrashReport(null);
    reportContractMismatch({ path: PROFILE_PATH, issues: [], receivedKeys: null });
    await Promise.resolve();

    expect(loaded).not.toHaveBeenCalled();
    expect(fetchSpy).not.toHaveBeenCalled();
  });
});

describe('a report call', () => {
  it.each([undefined, null, 'text', 42, Symbol('odd'), Object.create(null) as object, { deep: [[[{}]]] }])(
    'never throws for %s, whether the SDK works or not',
    async (value) => {
      vi.stubEnv('QUORVANE_SENTRY_DSN', 'http://publickey@127.0.0.1:9/1');
      vi.doMock('./sentry', () => ({
        init: () => undefined,
        browserTracingIntegration: () => ({ name: 'BrowserTracing' }),
        captureException: () => {
          throw new Error('SDK failure');
        },
        captureMessage: () => {
          throw new Error('SDK failure');
        },
        withScope: () => {
          throw new Error('SDK failure');
        },
      }));
      const warn = vi.spyOn(console, 'warn').mockImplementation(() => undefined);
      const { initCrashReporting, captureCrashReport } = await import('./crashReporting');
      await initCrashReporting();

      expect(() => captureCrashReport(value, { componentStack: 'x' })).not.toThrow();
      await vi.waitFor(() =>
        expect(warn).toHaveBeenCalledWith('[CrashReporting] Could not send a report:', expect.any(Error)),
      );
    },
  );
});
