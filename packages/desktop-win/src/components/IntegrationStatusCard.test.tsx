import '@testing-library/jest-dom/vitest';
import { act, cleanup, fireEvent, render, screen, waitFor, within } from '@testing-library/react';
import { useState } from 'react';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { INTEGRATION_REGISTRY } from '../config/integrationRegistry';
import { IntegrationProvider } from '../contexts/IntegrationContext';
import { ToastProvider } from '../contexts/ToastProvider';
import { installSessionStore, storedPair, type SessionStoreDouble } from '../lib/testing/sessionStore';
import { mapIntegrationRows } from '../services/integrationRows';
import { useScriptedBackend, type Reply } from '../services/testing/scriptedBackend';
import { filterIntegrations, IntegrationStatusCard } from './IntegrationStatusCard';
import { savedDestinationsLine } from './IntegrationTileCard';

const STATUS = '/api/integrations/status';

const saved = (id: string, isAvailable = true) => ({
  id: `s-${id}`,
  externalResourceId: id,
  name: `List ${id}`,
  isAvailable,
});

describe('filterIntegrations', () => {
  const list = mapIntegrationRows(
    [
      { type: 'ASANA', connected: true },
      { type: 'TRELLO', connected: true },
    ],
    '2026-01-01T00:00:00.000Z',
  ).integrations;
  const names = (query: string) => filterIntegrations(list, query).map((tool) => tool.name);

  it.each([
    ['', ['Asana', 'Notion', 'Todoist', 'ClickUp', 'Trello', 'Jira', 'Linear', 'Monday', 'Wrike']],
    ['  TRELLO ', ['Trello']],
    ['connected', ['Asana', 'Notion', 'Todoist', 'ClickUp', 'Trello', 'Jira', 'Linear', 'Monday', 'Wrike']],
    ['disconnected', ['Notion', 'Todoist', 'ClickUp', 'Jira', 'Linear', 'Monday', 'Wrike']],
    ['in', ['Linear']],
    ['basecamp', []],
  ])('%j shows %j', (query, expected) => {
    expect(names(query)).toEqual(expected);
  });
});

describe('savedDestinationsLine', () => {
  const tool = (resources: unknown[]) =>
    mapIntegrationRows([{ type: 'CLICKUP', connected: true, savedResources: resources }], '2026-01-01T00:00:00.000Z')
      .integrations[3]!;
  it.each([
    ['1 saved destination', [saved('1')]],
    ['0 saved destinations', []],
    ['3 saved destinations • 1 unavailable', [saved('1'), saved('2', false), saved('3')]],
  ])('%s', (line, resources) => {
    expect(savedDestinationsLine(tool(resources))).toBe(line);
  });
});

describe('IntegrationStatusCard', () => {
  const backend = useScriptedBackend();
  let store: SessionStoreDouble;
  let statusReply: Reply;

  beforeEach(() => {
    store = installSessionStore(storedPair('access-1', 'refresh-1'));
    statusReply = {
      json: {
        success: true,
        data: {
          integrations: [
            {
              type: 'ASANA',
              connected: true,
              userEmail: 'ana@acme.example',
              isPrimaryIntegration: true,
              savedResources: [saved('1')],
            },
            { type: 'TRELLO', connected: true, savedResources: [saved('1'), saved('2', false), saved('3')] },
          ],
        },
      },
    };
    backend.answer('GET', STATUS, () => statusReply);
    vi.spyOn(console, 'error').mockImplementation(() => undefined);
  });
  afterEach(() => {
    cleanup();
    store.restore();
    vi.restoreAllMocks();
  });

  /** The view behind a toggle, as the router shows and leaves it. */
  function Routed() {
    const [shown, setShown] = useState(true);
    return shown ? (
      <IntegrationStatusCard onBack={() => setShown(false)} />
    ) : (
      <button type="button" onClick={() => setShown(true)}>
        Open integrations
      </button>
    );
  }

  async function mount() {
    render(
      <ToastProvider>
        <IntegrationProvider isAuthenticated>
          <Routed />
        </IntegrationProvider>
      </ToastProvider>,
    );
    await screen.findByTestId('integration-tile-Asana');
  }

  const tile = (name: string) => screen.getByTestId(`integration-tile-${name}`);

  it('draws each state of a tile', async () => {
    await mount();
    const asana = within(tile('Asana'));
    expect(asana.getByText('Connected')).toBeInTheDocument();
    expect(asana.getByText('Primary')).toBeInTheDocument();
    expect(asana.getByText('ana@acme.example')).toBeInTheDocument();
    expect(asana.getByText('1 saved destination')).toBeInTheDocument();
    expect(asana.getByAltText('Asana logo')).toHaveAttribute('src', INTEGRATION_REGISTRY.asana.icon);
    expect(within(tile('Trello')).getByText('3 saved destinations • 1 unavailable')).toBeInTheDocument();

    const monday = tile('Monday');
    expect(monday).not.toHaveAttribute('role');
    expect(monday).not.toHaveAttribute('tabindex');
    expect(within(monday).getByRole('button', { name: 'Coming Soon' })).toBeDisabled();
    expect(monday).toHaveTextContent('Monday is gated as "Coming Soon" while we finish testing.');

    const notion = tile('Notion');
    expect(notion).toHaveAttribute('role', 'button');
    expect(notion).toHaveAttribute('tabindex', '0');
    expect(within(notion).getByText('Not Connected')).toBeInTheDocument();
  });

  it('search filters, says when nothing matches, and clears', async () => {
    await mount();
    const search = screen.getByPlaceholderText('Search integrations...');
    fireEvent.change(search, { target: { value: 'zzz' } });
    expect(screen.getByText('No integrations matching "zzz"')).toBeInTheDocument();
    fireEvent.change(search, { target: { value: ' TRELLO ' } });
    expect(screen.getAllByTestId(/^integration-tile-/).map((node) => node.dataset.testid)).toEqual([
      'integration-tile-Trello',
    ]);
    fireEvent.click(screen.getByRole('button', { name: 'Clear search' }));
    expect(screen.getAllByTestId(/^integration-tile-/)).toHaveLength(9);
    expect(screen.queryByRole('button', { name: 'Clear search' })).toBeNull();
  });

  it('expands one tile at a time; Make Primary is absent on the primary tool', async () => {
    await mount();
    fireEvent.click(within(tile('Asana')).getByRole('button', { name: 'Expand Asana' }));
    expect(within(tile('Asana')).getByRole('button', { name: 'Test Connection' })).toBeInTheDocument();
    expect(within(tile('Asana')).queryByRole('button', { name: 'Make Primary' })).toBeNull();
    fireEvent.click(within(tile('Trello')).getByRole('button', { name: 'Expand Trello' }));
    expect(within(tile('Asana')).queryByRole('button', { name: 'Test Connection' })).toBeNull();
    expect(within(tile('Trello')).getByRole('button', { name: 'Make Primary' })).toBeInTheDocument();
    fireEvent.click(within(tile('Trello')).getByRole('button', { name: 'Collapse Trello' }));
    expect(screen.queryByRole('button', { name: 'Disconnect' })).toBeNull();
  });

  it('Refresh reloads and says so by the tool name', async () => {
    await mount();
    const before = backend.requestsTo('GET', STATUS).length;
    fireEvent.click(within(tile('Trello')).getByRole('button', { name: 'Refresh Trello' }));
    await screen.findByText('Trello refreshed');
    expect(backend.requestsTo('GET', STATUS).length).toBe(before + 1);
  });

  it('a failed connect shows its text above the tiles, which stay usable, until dismissed or the next connect', async () => {
    backend.answer('GET', '/auth/notion', {
      status: 500,
      json: { success: false, error: { code: 'X', message: 'Notion is unreachable' } },
    });
    await mount();
    fireEvent.keyDown(tile('Notion'), { key: 'Enter' });
    expect(await screen.findByRole('alert')).toHaveTextContent('Notion is unreachable');
    expect(screen.getAllByTestId(/^integration-tile-/)).toHaveLength(9);

    // Another try clears the old text first, whatever it then ends in.
    fireEvent.keyDown(tile('Notion'), { key: 'Enter' });
    await waitFor(() => expect(screen.queryByRole('alert')).toBeNull());
    expect(await screen.findByRole('alert')).toHaveTextContent('Notion is unreachable');

    fireEvent.click(within(screen.getByRole('alert')).getByRole('button', { name: 'Dismiss' }));
    expect(screen.queryByRole('alert')).toBeNull();
    expect(screen.getAllByTestId(/^integration-tile-/)).toHaveLength(9);
  });

  it('a failed browser hand-off leaves the list in place with its text', async () => {
    backend.answer('GET', '/auth/linear', {
      json: { authUrl: 'http://127.0.0.1:47831/oauth/linear/authorize?state=1' },
    });
    store.shell.handle('open_oauth_in_browser', () => {
      throw new Error('no browser');
    });
    store.shell.handle('close_oauth_window', () => null);
    await mount();
    fireEvent.keyDown(tile('Linear'), { key: 'Enter' });
    expect(await screen.findByRole('alert')).toHaveTextContent(
      'Could not open the sign-in page in your default browser. Please try again.',
    );
    expect(screen.queryByRole('dialog')).toBeNull();
    expect(screen.getAllByTestId(/^integration-tile-/)).toHaveLength(9);
  });

  it('a list that failed to load shows only its failure, without a way to put it away', async () => {
    statusReply = { status: 500, json: { success: false, error: { code: 'X', message: 'Status is down' } } };
    render(
      <ToastProvider>
        <IntegrationProvider isAuthenticated>
          <Routed />
        </IntegrationProvider>
      </ToastProvider>,
    );
    expect(await screen.findByRole('alert')).toHaveTextContent('Status is down');
    expect(screen.queryByRole('button', { name: 'Dismiss' })).toBeNull();
    expect(screen.queryByText('No integrations available.')).toBeNull();
  });

  it('shows the spinner while the list reloads, and the wait dialog over the view during a sign-in', async () => {
    backend.answer('GET', '/auth/linear', {
      json: { authUrl: 'http://127.0.0.1:47831/oauth/linear/authorize?state=1' },
    });
    store.shell.handle('open_oauth_in_browser', () => null);
    store.shell.handle('close_oauth_window', () => null);
    await mount();
    let release = () => undefined as void;
    statusReply = { ...statusReply, after: new Promise<void>((resolve) => (release = resolve)) };
    act(() => void window.dispatchEvent(new Event('focus')));
    expect(await screen.findByRole('status', { name: 'Loading integrations' })).toBeInTheDocument();
    expect(screen.queryByTestId('integration-tile-Asana')).toBeNull();
    release();
    await screen.findByTestId('integration-tile-Asana');

    fireEvent.click(within(tile('Linear')).getByRole('button', { name: 'Connect' }));
    const dialog = await screen.findByRole('dialog', { name: 'Finish Linear sign-in' });
    expect(dialog).toHaveTextContent('Complete the authentication in the popup window, then return here.');
    fireEvent.click(within(dialog).getByRole('button', { name: 'Cancel' }));
    await waitFor(() => expect(screen.queryByRole('dialog')).toBeNull());
  });
});
