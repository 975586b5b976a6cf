import '@testing-library/jest-dom/vitest';
import { act, cleanup, fireEvent, render, screen, waitFor } from '@testing-library/react';
import { useEffect } from 'react';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { IntegrationProvider, useIntegrationContext } from '../contexts/IntegrationContext';
import { ToastProvider } from '../contexts/ToastProvider';
import { INTEGRATION_DISCONNECTED_EVENT } from '../lib/appEvents';
import { installSessionStore, storedPair, type SessionStoreDouble } from '../lib/testing/sessionStore';
import { useScriptedBackend } from '../services/testing/scriptedBackend';
import { GlobalReconnectBanner } from './ReconnectBanner';

const STATUS = '/api/integrations/status';

let refetch: () => Promise<void>;
function ListProbe() {
  const { integrations, refetchIntegrations } = useIntegrationContext();
  useEffect(() => {
    refetch = refetchIntegrations;
  });
  return <p data-testid="list">{integrations.map((tool) => `${tool.name}:${tool.status}`).join(',')}</p>;
}

const raise = (detail: unknown) =>
  act(() => void window.dispatchEvent(new CustomEvent(INTEGRATION_DISCONNECTED_EVENT, { detail })));

describe('GlobalReconnectBanner', () => {
  const backend = useScriptedBackend();
  let store: SessionStoreDouble;
  let connected: Set<string>;

  beforeEach(() => {
    store = installSessionStore(storedPair('access-1', 'refresh-1'));
    connected = new Set(['ASANA', 'NOTION', 'CLICKUP']);
    backend.answer('GET', STATUS, () => ({
      json: { success: true, data: { integrations: [...connected].map((type) => ({ type, connected: true })) } },
    }));
  });
  afterEach(() => {
    cleanup();
    store.restore();
    vi.restoreAllMocks();
  });

  async function mount() {
    render(
      <ToastProvider>
        <IntegrationProvider isAuthenticated>
          <GlobalReconnectBanner />
          <ListProbe />
        </IntegrationProvider>
      </ToastProvider>,
    );
    await waitFor(() => expect(screen.getByTestId('list')).toHaveTextContent('Notion:connected'));
  }

  it('shows one banner, the latest tool winning, and marks the tool disconnected at once', async () => {
    await mount();
    raise({ integrationType: 'ASANA', source: 'api' });
    expect(screen.getByRole('alert')).toHaveTextContent('Asana needs to be reconnected');
    expect(screen.getByRole('alert')).toHaveTextContent('We could not reach Asana with the saved credentials.');
    expect(screen.getByTestId('list')).toHaveTextContent('Asana:disconnected');

    raise({ integrationType: 'ASANA', source: 'verify' });
    raise({ integrationType: 'NOTION', source: 'api' });
    expect(screen.getAllByRole('alert')).toHaveLength(1);
    expect(screen.getByRole('alert')).toHaveTextContent('Notion needs to be reconnected');
  });

  it('names the tool by its type with one capital (Clickup), and ignores events without a type', async () => {
    await mount();
    for (const detail of [{}, { integrationType: '' }, { integrationType: 7 }, null, 'ASANA']) raise(detail);
    expect(screen.queryByRole('alert')).toBeNull();
    raise({ integrationType: 'CLICKUP' });
    expect(screen.getByRole('alert')).toHaveTextContent('Clickup needs to be reconnected');
  });

  it('goes without a click when a reload finds the tool connected; after Dismiss the next event shows it again', async () => {
    await mount();
    raise({ integrationType: 'NOTION', source: 'api' });
    expect(screen.getByRole('alert')).toBeInTheDocument();
    await act(() => refetch());
    expect(screen.queryByRole('alert')).toBeNull();

    raise({ integrationType: 'ASANA', source: 'api' });
    fireEvent.click(screen.getByRole('button', { name: 'Dismiss' }));
    expect(screen.queryByRole('alert')).toBeNull();
    raise({ integrationType: 'ASANA', source: 'api' });
    expect(screen.getByRole('alert')).toHaveTextContent('Asana needs to be reconnected');
  });

  it('Reconnect shows Connecting… only for the address request; a failed sign-in leaves the banner, without text', async () => {
    let release = () => undefined as void;
    const slow = new Promise<void>((resolve) => (release = resolve));
    backend.answer('GET', '/auth/asana', { json: { authUrl: 'https://app.asana.com/-/oauth_authorize' }, after: slow });
    store.shell.handle('open_oauth_in_browser', () => null);
    connected.delete('ASANA');
    await mount();
    raise({ integrationType: 'ASANA', source: 'api' });
    fireEvent.click(screen.getByRole('button', { name: 'Reconnect' }));
    const busy = await screen.findByRole('button', { name: 'Connecting…' });
    expect(busy).toBeDisabled();
    release();
    await screen.findByRole('button', { name: 'Reconnect' });
    await waitFor(() => expect(store.shell.listenedEvents()).toContain('oauth://deep-link'));
    act(() => store.shell.deliverDeepLink('quorvane://oauth/asana/done?status=error'));
    expect(screen.getByRole('alert')).toHaveTextContent('Asana needs to be reconnected');
    expect(screen.queryByText(/sign-in failed/)).toBeNull();
    expect(screen.queryByRole('dialog')).toBeNull();
  });
});
