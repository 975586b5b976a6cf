import '@testing-library/jest-dom/vitest';
import { act, cleanup, render, screen, waitFor } from '@testing-library/react';
import { useEffect } from 'react';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { IntegrationProvider } from '../contexts/IntegrationContext';
import { ToastProvider } from '../contexts/ToastProvider';
import { INTEGRATION_DISCONNECTED_EVENT, type IntegrationDisconnectedDetail } from '../lib/appEvents';
import { installSessionStore, storedPair, type SessionStoreDouble } from '../lib/testing/sessionStore';
import { OAUTH_MAX_WAIT_MS } from '../services/integrationConnect';
import { useScriptedBackend } from '../services/testing/scriptedBackend';
import { useIntegrationStatus } from './useIntegrationStatus';

const STATUS = '/api/integrations/status';
const BROWSER = 'open_oauth_in_browser';
const ASANA_OK = 'quorvane://oauth/asana/done?status=ok';

type Front = ReturnType<typeof useIntegrationStatus>;
let front: Front;

function Probe() {
  const status = useIntegrationStatus();
  useEffect(() => {
    front = status;
  });
  return (
    <div>
      <p data-testid="error">{status.error ?? ''}</p>
      <p data-testid="dialog">{status.showAuthModal ? `open:${status.authIntegrationName}` : 'closed'}</p>
      <p data-testid="loading">{String(status.loading)}</p>
      <p data-testid="list">{status.integrations.map((tool) => `${tool.name}:${tool.status}`).join(',')}</p>
    </div>
  );
}

const text = (id: string) => screen.getByTestId(id).textContent ?? '';

function statusBody(rows: unknown[]) {
  return { success: true, data: { integrations: rows } };
}

describe('useIntegrationStatus actions', () => {
  const backend = useScriptedBackend();
  let store: SessionStoreDouble;
  let connected: Set<string>;
  let pageErrors: unknown[];
  const onRejection = (event: PromiseRejectionEvent) => pageErrors.push(event.reason);

  beforeEach(() => {
    store = installSessionStore(storedPair('access-1', 'refresh-1'));
    connected = new Set();
    pageErrors = [];
    window.addEventListener('unhandledrejection', onRejection);
    backend.answer('GET', STATUS, () => ({
      json: statusBody([...connected].map((type) => ({ type, connected: true }))),
    }));
    backend.answer('GET', '/auth/asana', {
      json: { success: true, data: { authUrl: 'https://app.asana.com/-/oauth_authorize?state=s1' } },
    });
    backend.answer('GET', '/auth/trello', { json: { url: 'https://trello.com/1/authorize?state=t1' } });
    store.shell.handle(BROWSER, () => null);
    vi.spyOn(console, 'warn').mockImplementation(() => undefined);
    vi.spyOn(console, 'error').mockImplementation(() => undefined);
  });

  afterEach(() => {
    cleanup();
    store.restore();
    window.removeEventListener('unhandledrejection', onRejection);
    vi.useRealTimers();
    vi.restoreAllMocks();
    expect(pageErrors).toEqual([]);
  });

  async function mount() {
    const view = render(
      <ToastProvider>
        <IntegrationProvider isAuthenticated>
          <Probe />
        </IntegrationProvider>
      </ToastProvider>,
    );
    await waitFor(() => expect(text('list').split(',')).toHaveLength(9));
    await waitFor(() => expect(text('loading')).toBe('false'));
    return view;
  }

  const browserOpens = () => store.shell.calls.filter((call) => call.cmd === BROWSER);
  const statusChecks = () => backend.requestsTo('GET', STATUS).length;

  async function startAsana() {
    await act(() => front.connectIntegration('asana_placeholder'));
    await waitFor(() => expect(browserOpens()).toHaveLength(1));
    expect(text('dialog')).toBe('open:Asana');
  }

  describe('connecting through the browser and the deep-link return', () => {
    it('asks for the address with the deep-link source, opens it, and finishes once for a link delivered three times', async () => {
      await mount();
      await startAsana();
      expect(backend.requestsTo('GET', '/auth/asana')[0]!.url).toBe('/auth/asana?source=desktop_deeplink');
      expect(browserOpens()[0]!.args).toEqual({ url: 'https://app.asana.com/-/oauth_authorize?state=s1' });
      expect(store.shell.listenedEvents()).toContain('oauth://deep-link');

      connected.add('ASANA');
      const before = statusChecks();
      act(() => store.shell.deliverDeepLink(ASANA_OK, 3));
      expect(text('dialog')).toBe('closed');
      expect(store.shell.listenedEvents()).not.toContain('oauth://deep-link');
      await screen.findByText('Asana connected successfully!');
      // One check and one reload: the copies of the link start nothing.
      await waitFor(() => expect(statusChecks()).toBe(before + 2));
      expect(screen.getAllByText('Asana connected successfully!')).toHaveLength(1);
      expect(text('list')).toContain('Asana:connected');
      expect(text('error')).toBe('');
    });

    it.each([
      ['another tool', 'quorvane://oauth/notion/done?status=ok'],
      ['a status in capitals', 'quorvane://oauth/asana/done?status=OK'],
      ['no status', 'quorvane://oauth/asana/done'],
      ['another host', 'quorvane://auth/asana/done?status=ok'],
      ['another scheme', 'https://oauth/asana/done?status=ok'],
      ['no provider', 'quorvane://oauth/'],
      ['text that is no URL', 'not a link at all'],
    ])('ignores a link with %s and keeps waiting', async (_case, link) => {
      await mount();
      await startAsana();
      act(() => store.shell.deliverDeepLink(link));
      act(() => store.shell.emit('oauth://deep-link', 42));
      expect(text('dialog')).toBe('open:Asana');
      expect(store.shell.listenedEvents()).toContain('oauth://deep-link');
      // The matching link in any letter case of host and path still ends it.
      connected.add('ASANA');
      act(() => store.shell.deliverDeepLink('quorvane://OAUTH/Asana/DONE?status=ok&workspace=w1'));
      await screen.findByText('Asana connected successfully!');
    });

    it("shows the link's own error, or the failure text when it carries none", async () => {
      await mount();
      await startAsana();
      act(() => store.shell.deliverDeepLink('quorvane://oauth/asana/done?status=error'));
      expect(text('error')).toBe('Asana sign-in failed. Please try again.');
      expect(text('dialog')).toBe('closed');

      await startAgain();
      act(() =>
        store.shell.deliverDeepLink('quorvane://oauth/asana/done?status=error&error=Access%20denied%20by%20admin'),
      );
      expect(text('error')).toBe('Access denied by admin');

      async function startAgain() {
        await act(() => front.connectIntegration('asana_placeholder'));
        await waitFor(() => expect(browserOpens()).toHaveLength(2));
        expect(text('error')).toBe('');
      }
    });

    it('a link after Cancel starts no finish and shows nothing', async () => {
      store.shell.handle('close_oauth_window', () => null);
      await mount();
      await startAsana();
      act(() => front.cancelOAuthAttempt());
      expect(text('dialog')).toBe('closed');
      expect(store.shell.listenedEvents()).not.toContain('oauth://deep-link');
      const before = statusChecks();
      connected.add('ASANA');
      act(() => store.shell.deliverDeepLink(ASANA_OK));
      await new Promise((resolve) => setTimeout(resolve, 900));
      expect(statusChecks()).toBe(before);
      expect(screen.queryByText('Asana connected successfully!')).toBeNull();
      expect(text('error')).toBe('');
    });

    it('says the sign-in did not complete when the backend does not show the tool connected after an ok link', async () => {
      await mount();
      await startAsana();
      act(() => store.shell.deliverDeepLink(ASANA_OK));
      await waitFor(() => expect(text('error')).toMatch(/^Asana sign-in did not complete\./));
      expect(screen.queryByText('Asana connected successfully!')).toBeNull();
    });

    it('times out after two minutes with the browser text, and stops listening', async () => {
      await mount();
      vi.useFakeTimers({ toFake: ['setTimeout', 'clearTimeout'], shouldAdvanceTime: true });
      await startAsana();
      await act(() => vi.advanceTimersByTimeAsync(OAUTH_MAX_WAIT_MS));
      expect(text('error')).toBe(
        'Asana sign-in timed out before Quorvane received a response. If you completed the sign-in in your browser, click Connect again to verify.',
      );
      expect(text('dialog')).toBe('closed');
      expect(store.shell.listenedEvents()).not.toContain('oauth://deep-link');
    });

    it('a browser that cannot be opened ends the attempt with its text and stops listening', async () => {
      store.shell.handle(BROWSER, () => {
        throw 'URL not allowed';
      });
      await mount();
      await act(() => front.connectIntegration('asana_placeholder'));
      await waitFor(() =>
        expect(text('error')).toBe('Could not open the sign-in page in your default browser. Please try again.'),
      );
      expect(text('dialog')).toBe('closed');
      expect(store.shell.listenedEvents()).toEqual([]);
    });

    it('leaving the screen stops listening; a later link does nothing', async () => {
      const view = await mount();
      await startAsana();
      view.unmount();
      expect(store.shell.listenedEvents()).toEqual([]);
      store.shell.deliverDeepLink(ASANA_OK);
    });
  });

  describe('what the backend answers to the address request', () => {
    it('a gated tool shows its gate toast and sends nothing', async () => {
      await mount();
      await act(() => front.connectIntegration('monday_placeholder'));
      await screen.findByText('Monday Coming Soon');
      expect(backend.requestsTo('GET', '/auth/monday')).toEqual([]);
    });

    it('without an address, the backend is asked before any success text', async () => {
      backend.answer('GET', '/auth/notion', { json: { success: true, data: {} } });
      await mount();
      await act(() => front.connectIntegration('notion_placeholder'));
      expect(text('error')).toMatch(/^Notion sign-in did not complete\./);
      expect(screen.queryByText('notion connected successfully!')).toBeNull();

      connected.add('NOTION');
      await act(() => front.connectIntegration('notion_placeholder'));
      await screen.findByText('notion connected successfully!');
      expect(text('error')).toBe('');
      expect(browserOpens()).toEqual([]);
    });

    it('never opens an address that is not http(s)', async () => {
      backend.answer('GET', '/auth/notion', {
        json: { success: true, data: { authUrl: 'javascript:alert(document.cookie)' } },
      });
      await mount();
      await act(() => front.connectIntegration('notion_placeholder'));
      expect(text('error')).toBe('Could not open the sign-in page in your default browser. Please try again.');
      expect(text('dialog')).toBe('closed');
      expect(browserOpens()).toEqual([]);
      expect(store.shell.listenedEvents()).toEqual([]);
    });

    it('manual setup opens the dialog with no attempt behind it', async () => {
      backend.answer('GET', '/auth/jira', { json: { requiresManualSetup: true } });
      await mount();
      await act(() => front.connectIntegration('jira_placeholder'));
      expect(text('dialog')).toBe('open:');
      expect(browserOpens()).toEqual([]);
    });

    it("a failed request shows the backend's text; an unknown tool gets a clear text and no request", async () => {
      backend.answer('GET', '/auth/wrike', {
        status: 503,
        json: { success: false, error: { code: 'DOWN', message: 'Wrike is down' } },
      });
      await mount();
      await act(() => front.connectIntegration('wrike_placeholder'));
      expect(text('error')).toBe('Wrike is down');
      const before = backend.requests.length;
      await act(() => front.connectIntegration('basecamp'));
      expect(text('error')).toBe('"basecamp" is not a task tool Quorvane can connect.');
      expect(backend.requests.length).toBe(before);
    });

    it('an older address answer starts nothing after a newer start', async () => {
      let release = () => undefined as void;
      const slow = new Promise<void>((resolve) => (release = resolve));
      backend.answer('GET', '/auth/notion', {
        json: { authUrl: 'https://api.notion.com/v1/oauth/authorize' },
        after: slow,
      });
      await mount();
      const first = front.connectIntegration('notion_placeholder');
      await waitFor(() => expect(backend.requestsTo('GET', '/auth/notion')).toHaveLength(1));
      await act(() => front.connectIntegration('asana_placeholder'));
      await waitFor(() => expect(browserOpens()).toHaveLength(1));
      release();
      await act(() => first);
      expect(browserOpens()).toHaveLength(1);
      expect(text('dialog')).toBe('open:Asana');
    });
  });

  describe('Trello in the OAuth window', () => {
    let windows: Set<string>;
    beforeEach(() => {
      windows = store.shell.simulateWindows();
    });

    it('opens the window with the window source and finishes when the backend shows Trello connected', async () => {
      await mount();
      await act(() => front.connectIntegration('trello_placeholder'));
      expect(backend.requestsTo('GET', '/auth/trello')[0]!.url).toBe('/auth/trello?source=desktop');
      expect(windows.has('oauth')).toBe(true);
      expect(text('dialog')).toBe('open:Trello');
      connected.add('TRELLO');
      await screen.findByText('Trello connected successfully!', undefined, { timeout: 4000 });
      expect(windows.has('oauth')).toBe(false);
      expect(text('dialog')).toBe('closed');
    });

    it('closing the window before signing in ends in the not-completed text', async () => {
      await mount();
      await act(() => front.connectIntegration('trello_placeholder'));
      windows.delete('oauth');
      // The dialog stays through the pause and the check.
      await waitFor(() => expect(text('error')).toMatch(/^Trello sign-in did not complete\./), { timeout: 4000 });
      expect(text('dialog')).toBe('closed');
    });

    it('an unreadable window list is logged and the poll goes on', async () => {
      const error = vi.mocked(console.error);
      store.shell.handle('plugin:window|get_all_windows', () => {
        throw 'window list unavailable';
      });
      await mount();
      await act(() => front.connectIntegration('trello_placeholder'));
      await waitFor(
        () =>
          expect(error).toHaveBeenCalledWith('Failed while polling desktop OAuth status:', 'window list unavailable'),
        { timeout: 3000 },
      );
      expect(text('dialog')).toBe('open:Trello');
      store.shell.handle('plugin:window|get_all_windows', () => [...windows]);
      connected.add('TRELLO');
      await screen.findByText('Trello connected successfully!', undefined, { timeout: 4000 });
    });

    it('a window that cannot be opened names the web portal', async () => {
      store.shell.handle('open_oauth_window', () => {
        throw 'URL not allowed';
      });
      await mount();
      await act(() => front.connectIntegration('trello_placeholder'));
      await waitFor(() =>
        expect(text('error')).toBe(
          'Could not open the sign-in window. Please try again, or sign in via the web portal at app.quorvane.com.',
        ),
      );
      expect(text('dialog')).toBe('closed');
    });

    it('times out after two minutes, closing the window', async () => {
      await mount();
      vi.useFakeTimers({ toFake: ['setTimeout', 'clearTimeout', 'Date'], shouldAdvanceTime: true });
      await act(() => front.connectIntegration('trello_placeholder'));
      vi.setSystemTime(Date.now() + OAUTH_MAX_WAIT_MS);
      await act(() => vi.advanceTimersByTimeAsync(1000));
      await waitFor(() =>
        expect(text('error')).toBe(
          'Trello sign-in timed out before Quorvane could confirm the connection. Please try again.',
        ),
      );
      await waitFor(() => expect(windows.has('oauth')).toBe(false));
    });

    it('Cancel stops the poll and closes the window', async () => {
      await mount();
      await act(() => front.connectIntegration('trello_placeholder'));
      act(() => front.cancelOAuthAttempt());
      expect(text('dialog')).toBe('closed');
      await waitFor(() => expect(windows.has('oauth')).toBe(false));
      const listings = () => store.shell.calls.filter((call) => call.cmd === 'plugin:window|get_all_windows').length;
      const before = listings();
      await new Promise((resolve) => setTimeout(resolve, 1300));
      expect(listings()).toBe(before);
    });
  });

  describe('test, disconnect, primary tool and saved destinations', () => {
    const disconnectedEvents: IntegrationDisconnectedDetail[] = [];
    const onDisconnected = (event: CustomEvent<IntegrationDisconnectedDetail>) => disconnectedEvents.push(event.detail);
    beforeEach(() => {
      disconnectedEvents.length = 0;
      window.addEventListener(INTEGRATION_DISCONNECTED_EVENT, onDisconnected);
    });
    afterEach(() => window.removeEventListener(INTEGRATION_DISCONNECTED_EVENT, onDisconnected));

    it.each([
      [{ connected: true, workspaceName: 'Acme', userEmail: 'a@x.example' }, 'Asana connection verified for Acme.'],
      [{ connected: true, userEmail: 'a@x.example' }, 'Asana connection verified for a@x.example.'],
      [{ connected: true }, 'Asana connection verified.'],
    ])('a connected test answer %o gives the toast %s', async (answer, toast) => {
      connected.add('ASANA');
      backend.answer('POST', '/api/integrations/asana/verify', { json: { success: true, ...answer } });
      await mount();
      await act(() => front.verifyIntegration('asana_placeholder'));
      await screen.findByText(toast);
      expect(front.verifyingIntegrationId).toBeNull();
    });

    it('a test that finds the authorisation gone raises the reconnect event; without that reason only the text', async () => {
      backend.answer('POST', '/api/integrations/asana/verify', {
        json: { success: true, connected: false, disconnectedReason: 'INTEGRATION_DISCONNECTED' },
      });
      await mount();
      await act(() => front.verifyIntegration('asana_placeholder'));
      expect(text('error')).toBe('Asana is no longer connected. Please reconnect it.');
      expect(disconnectedEvents).toEqual([{ integrationType: 'ASANA', source: 'verify' }]);

      backend.answer('POST', '/api/integrations/asana/verify', { json: { success: true, connected: 'true' } });
      await act(() => front.verifyIntegration('asana_placeholder'));
      expect(text('error')).toBe('Asana is no longer connected. Please reconnect it.');
      expect(disconnectedEvents).toHaveLength(1);
    });

    it('a disconnect that fails still reloads the list before the text shows', async () => {
      connected.add('NOTION');
      backend.answer('POST', '/api/integrations/notion/disconnect', () => {
        connected.delete('NOTION');
        return { status: 500, json: { success: false, error: { code: 'X', message: 'Disconnect half done' } } };
      });
      await mount();
      expect(text('list')).toContain('Notion:connected');
      await act(() => front.deleteIntegration('notion_placeholder'));
      expect(text('error')).toBe('Disconnect half done');
      expect(text('list')).toContain('Notion:disconnected');

      backend.answer('POST', '/api/integrations/notion/disconnect', { json: { success: true } });
      await act(() => front.deleteIntegration('notion_placeholder'));
      await screen.findByText('notion integration disconnected successfully.');
    });

    it('making a disconnected tool primary sets only its choice flag and clears both flags elsewhere', async () => {
      backend.answer('GET', STATUS, {
        json: statusBody([
          { type: 'ASANA', connected: true, isPrimaryIntegration: true, isEffectivePrimaryIntegration: true },
        ]),
      });
      backend.answer('PUT', '/api/preferences/primary-integration', { json: { success: true } });
      await mount();
      await act(() => front.setPrimaryIntegration('jira_placeholder'));
      expect(JSON.parse(backend.requestsTo('PUT', '/api/preferences/primary-integration')[0]!.body)).toEqual({
        integrationType: 'JIRA',
      });
      const flags = (name: string) => {
        const tool = front.integrations.find((candidate) => candidate.name === name)!;
        return [tool.isPrimaryIntegration, tool.isEffectivePrimaryIntegration];
      };
      expect(flags('Jira')).toEqual([true, false]);
      expect(flags('Asana')).toEqual([false, false]);
      await screen.findByText('Primary integration updated successfully!');
    });

    it('saving destinations sends the complete list and patches the tool; an empty list leaves no default', async () => {
      connected.add('CLICKUP');
      backend.answer('PUT', '/api/preferences/integrations/clickup/resources', (request) => {
        const { resources } = JSON.parse(request.body) as { resources: Array<Record<string, unknown>> };
        return {
          json: {
            success: true,
            data: {
              savedResources: resources.map((resource, index) => ({
                id: `s${index}`,
                ...resource,
                sortOrder: index,
                isAvailable: true,
              })),
            },
          },
        };
      });
      await mount();
      await act(() =>
        front.setPreferredResources('clickup_placeholder', {
          type: 'lists',
          items: [
            { id: '902', name: 'Bugs', metadata: { workspaceId: 'w1', workspaceName: 'Team' } },
            { id: '901', name: 'Sprint Backlog', type: 'lists', metadata: { workspaceId: 7 } },
          ],
        }),
      );
      expect(JSON.parse(backend.requestsTo('PUT', '/api/preferences/integrations/clickup/resources')[0]!.body)).toEqual(
        {
          resources: [
            {
              resourceType: 'lists',
              externalResourceId: '902',
              name: 'Bugs',
              workspaceId: 'w1',
              workspaceName: 'Team',
            },
            {
              resourceType: 'lists',
              externalResourceId: '901',
              name: 'Sprint Backlog',
              workspaceId: null,
              workspaceName: null,
            },
          ],
        },
      );
      const clickup = () => front.integrations.find((tool) => tool.name === 'ClickUp')!;
      expect(clickup().defaultProject).toBe('902');
      expect(clickup().preferredProjects).toEqual([
        { id: '902', name: 'Bugs' },
        { id: '901', name: 'Sprint Backlog' },
      ]);
      await screen.findByText('Preferred lists updated successfully!');

      await act(() => front.setPreferredResources('clickup_placeholder', { type: 'lists', items: [] }));
      expect(JSON.parse(backend.requestsTo('PUT', '/api/preferences/integrations/clickup/resources')[1]!.body)).toEqual(
        {
          resources: [],
        },
      );
      expect(clickup().defaultProject).toBe('');
      expect(clickup().savedResources).toEqual([]);

      await act(() => front.setPreferredResources('nothing_here', { type: 'lists', items: [] }));
      expect(text('error')).toBe('Integration not found. ID: nothing_here');
    });
  });
});
