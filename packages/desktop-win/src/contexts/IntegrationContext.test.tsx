import '@testing-library/jest-dom/vitest';
import { act, cleanup, render, renderHook, screen, waitFor } from '@testing-library/react';
import { useEffect } from 'react';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { useIntegrationStatus } from '../hooks/useIntegrationStatus';
import { dispatchIntegrationChanged } from '../lib/appEvents';
import { installSessionStore, storedPair, type SessionStoreDouble } from '../lib/testing/sessionStore';
import { useScriptedBackend, type Reply } from '../services/testing/scriptedBackend';
import { IntegrationProvider, useIntegrationContext } from './IntegrationContext';
import { ToastProvider } from './ToastProvider';

const STATUS = '/api/integrations/status';

function statusBody(rows: unknown[], primary: string | null = null) {
  return {
    success: true,
    data: { primaryIntegrationType: primary, effectivePrimaryIntegrationType: primary, integrations: rows },
  };
}

const connected = (type: string, extra: Record<string, unknown> = {}) => ({ type, connected: true, ...extra });

/** Shows the shared state as text and hands the front to the test. */
let front: ReturnType<typeof useIntegrationStatus> | undefined;
function Probe() {
  return (
    <ToastProvider>
      <FrontProbe />
    </ToastProvider>
  );
}

function FrontProbe() {
  const status = useIntegrationStatus();
  useEffect(() => {
    front = status;
  });
  const { primaryIntegrationType } = useIntegrationContext();
  const shown = status.integrations.map((tool) => `${tool.name}:${tool.status}:${tool.defaultProject}`).join(',');
  return (
    <div>
      <p data-testid="list">{shown}</p>
      <p data-testid="loading">{String(status.loading)}</p>
      <p data-testid="error">{status.error ?? ''}</p>
      <p data-testid="primary">{primaryIntegrationType ?? ''}</p>
    </div>
  );
}

const text = (id: string) => screen.getByTestId(id).textContent;

/** A reply held until the test releases it: a slow server. */
function held(reply: Reply): { reply: Reply; release: () => void } {
  let release = () => undefined as void;
  const after = new Promise<void>((resolve) => (release = resolve));
  return { reply: { ...reply, after }, release };
}

describe('IntegrationProvider', () => {
  const backend = useScriptedBackend();
  let store: SessionStoreDouble;

  beforeEach(() => {
    store = installSessionStore(storedPair('access-1', 'refresh-1'));
    front = undefined;
  });
  afterEach(() => {
    cleanup();
    store.restore();
    vi.useRealTimers();
    vi.restoreAllMocks();
  });

  function answerInOrder(replies: Reply[]) {
    let index = 0;
    backend.answer('GET', STATUS, () => replies[Math.min(index++, replies.length - 1)]!);
  }

  it('loads nine tools at mount; a failed reload keeps them with the error beside, the next success clears it', async () => {
    const failure = vi.spyOn(console, 'error').mockImplementation(() => undefined);
    answerInOrder([
      { json: statusBody([connected('ASANA')], 'ASANA') },
      { status: 500, json: { success: false, error: { code: 'SERVER', message: 'Status is down' } } },
      { json: statusBody([connected('NOTION')]) },
    ]);
    render(
      <IntegrationProvider isAuthenticated>
        <Probe />
      </IntegrationProvider>,
    );
    await waitFor(() => expect(text('list')).toContain('Asana:connected'));
    expect(text('list').split(',')).toHaveLength(9);
    expect(text('primary')).toBe('ASANA');

    await act(() => front!.refetchIntegrations());
    expect(text('list')).toContain('Asana:connected');
    expect(text('error')).toBe('Status is down');
    expect(text('primary')).toBe('ASANA');
    expect(text('loading')).toBe('false');
    expect(failure).toHaveBeenCalledWith('[IntegrationContext] Failed to fetch integrations:', 'HTTP 500');

    await act(() => front!.refetchIntegrations());
    expect(text('list')).toContain('Notion:connected');
    expect(text('list')).toContain('Asana:disconnected');
    expect(text('error')).toBe('');
    expect(text('primary')).toBe('');
  });

  it('is loading from its first render when signed in: no render offers the empty list as the answer', async () => {
    answerInOrder([{ json: statusBody([connected('ASANA')]) }]);
    const renders: Array<{ loading: boolean; tools: number }> = [];
    function Recorder() {
      const { loading, integrations } = useIntegrationContext();
      renders.push({ loading, tools: integrations.length });
      return null;
    }
    render(
      <IntegrationProvider isAuthenticated>
        <Recorder />
      </IntegrationProvider>,
    );
    await waitFor(() => expect(renders.at(-1)).toEqual({ loading: false, tools: 9 }));
    expect(renders.filter((shown) => !shown.loading && shown.tools === 0)).toEqual([]);
  });

  it('shows the nine tools disconnected when the very first load fails', async () => {
    vi.spyOn(console, 'error').mockImplementation(() => undefined);
    backend.answer('GET', STATUS, { status: 503, json: { error: 'Try later' } });
    render(
      <IntegrationProvider isAuthenticated>
        <Probe />
      </IntegrationProvider>,
    );
    await waitFor(() => expect(text('error')).toBe('Try later'));
    expect(text('list').split(',')).toHaveLength(9);
    expect(text('list')).not.toContain(':connected');
  });

  it('never lets a slow, older answer overwrite a newer one', async () => {
    const slow = held({ json: statusBody([connected('ASANA')]) });
    answerInOrder([slow.reply, { json: statusBody([connected('JIRA')]) }]);
    render(
      <IntegrationProvider isAuthenticated>
        <Probe />
      </IntegrationProvider>,
    );
    await waitFor(() => expect(backend.requestsTo('GET', STATUS)).toHaveLength(1));
    await act(() => front!.refetchIntegrations());
    expect(text('list')).toContain('Jira:connected');
    expect(text('loading')).toBe('false');

    slow.release();
    await waitFor(() => expect(backend.requests.length).toBe(2));
    // Give the older answer every chance to land.
    await act(() => new Promise((resolve) => setTimeout(resolve, 50)));
    expect(text('list')).toContain('Jira:connected');
    expect(text('list')).toContain('Asana:disconnected');
  });

  it('keeps a local change over an answer to a load asked before it', async () => {
    const slow = held({ json: statusBody([connected('LINEAR', { defaultProject: 'old' })]) });
    answerInOrder([
      { json: statusBody([connected('LINEAR', { defaultProject: 'old' })]) },
      slow.reply,
      { json: statusBody([]) },
    ]);
    render(
      <IntegrationProvider isAuthenticated>
        <Probe />
      </IntegrationProvider>,
    );
    await waitFor(() => expect(text('list')).toContain('Linear:connected:old'));

    let pending: Promise<void> = Promise.resolve();
    act(() => {
      pending = front!.refetchIntegrations();
    });
    await waitFor(() => expect(backend.requestsTo('GET', STATUS)).toHaveLength(2));
    act(() => front!.updateIntegration('linear', { defaultProject: 'chosen', status: 'disconnected' }));
    expect(text('list')).toContain('Linear:disconnected:chosen');
    slow.release();
    await act(() => pending);
    expect(text('list')).toContain('Linear:disconnected:chosen');
    expect(text('loading')).toBe('false');

    // A load asked after the change applies as usual.
    await act(() => front!.refetchIntegrations());
    expect(text('list')).toContain('Linear:disconnected:');
    expect(text('list')).not.toContain('chosen');
  });

  it('reloads once, 500 ms after the last of a burst of change events, and on focus and visibility', async () => {
    answerInOrder([{ json: statusBody([]) }]);
    render(
      <IntegrationProvider isAuthenticated>
        <Probe />
      </IntegrationProvider>,
    );
    await waitFor(() => expect(text('loading')).toBe('false'));
    expect(backend.requestsTo('GET', STATUS)).toHaveLength(1);

    vi.useFakeTimers({ toFake: ['setTimeout', 'clearTimeout'] });
    for (let event = 0; event < 3; event++) {
      act(() => dispatchIntegrationChanged({ integrationType: 'ASANA' }));
      act(() => void vi.advanceTimersByTime(100));
    }
    act(() => void vi.advanceTimersByTime(399));
    expect(text('loading')).toBe('false');
    act(() => void vi.advanceTimersByTime(1));
    expect(text('loading')).toBe('true');
    vi.useRealTimers();
    await waitFor(() => expect(text('loading')).toBe('false'));
    expect(backend.requestsTo('GET', STATUS)).toHaveLength(2);

    act(() => {
      window.dispatchEvent(new Event('focus'));
    });
    await waitFor(() => expect(backend.requestsTo('GET', STATUS)).toHaveLength(3));
    act(() => {
      document.dispatchEvent(new Event('visibilitychange'));
    });
    await waitFor(() => expect(backend.requestsTo('GET', STATUS)).toHaveLength(4));
  });

  it('empties the list on sign-out, drops answers still on their way and stops listening', async () => {
    const slow = held({ json: statusBody([connected('ASANA')]) });
    answerInOrder([{ json: statusBody([connected('TRELLO')]) }, slow.reply]);
    const view = render(
      <IntegrationProvider isAuthenticated>
        <Probe />
      </IntegrationProvider>,
    );
    await waitFor(() => expect(text('list')).toContain('Trello:connected'));
    let pending: Promise<void> = Promise.resolve();
    act(() => {
      pending = front!.refetchIntegrations();
    });
    await waitFor(() => expect(backend.requestsTo('GET', STATUS)).toHaveLength(2));

    view.rerender(
      <IntegrationProvider isAuthenticated={false}>
        <Probe />
      </IntegrationProvider>,
    );
    expect(text('list')).toBe('');
    slow.release();
    await act(() => pending);
    expect(text('list')).toBe('');

    act(() => {
      window.dispatchEvent(new Event('focus'));
      dispatchIntegrationChanged({});
    });
    await act(() => front!.refetchIntegrations());
    await act(() => new Promise((resolve) => setTimeout(resolve, 600)));
    expect(backend.requestsTo('GET', STATUS)).toHaveLength(2);
  });

  it.each([
    ['a list that is not a list', { json: { success: true, data: { integrations: { ASANA: true } } } }],
    ['an empty body', { json: undefined }],
    ['a body that is a bare text', { json: 'garbage' }],
  ])('keeps the last good list on %s', async (_name, bad) => {
    const warn = vi.spyOn(console, 'warn').mockImplementation(() => undefined);
    answerInOrder([{ json: statusBody([connected('WRIKE')]) }, bad]);
    render(
      <IntegrationProvider isAuthenticated>
        <Probe />
      </IntegrationProvider>,
    );
    await waitFor(() => expect(text('list')).toContain('Wrike:connected'));
    await act(() => front!.refetchIntegrations());
    expect(text('list')).toContain('Wrike:connected');
    expect(text('loading')).toBe('false');
    expect(warn.mock.calls.length).toBeLessThanOrEqual(1);
  });

  it('logs one line for rows it cannot use and shows the rest', async () => {
    const warn = vi.spyOn(console, 'warn').mockImplementation(() => undefined);
    backend.answer('GET', STATUS, {
      json: statusBody([connected('BASECAMP'), connected('ASANA'), connected('ASANA', { connected: false }), 7]),
    });
    render(
      <IntegrationProvider isAuthenticated>
        <Probe />
      </IntegrationProvider>,
    );
    await waitFor(() => expect(text('list')).toContain('Asana:connected'));
    expect(warn).toHaveBeenCalledTimes(1);
    expect(warn.mock.calls[0]![0]).toBe(
      '[IntegrationContext] Ignored in the status answer: 2 row(s) of no known tool; 1 second row(s) for a tool',
    );
  });

  it('refuses to be used outside the provider', () => {
    vi.spyOn(console, 'error').mockImplementation(() => undefined);
    expect(() => renderHook(() => useIntegrationContext())).toThrow(
      'useIntegrationContext must be used within IntegrationProvider',
    );
  });
});
