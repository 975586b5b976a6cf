import '@testing-library/jest-dom/vitest';
import { act, cleanup, render, screen, waitFor } from '@testing-library/react';
import userEvent from '@testing-library/user-event';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { installSessionStore, storedPair, type SessionStoreDouble } from '../lib/testing/sessionStore';
import { apiClient } from '../api/client';
import { clearAuthToken, setTokenPair } from '../services/tokenStore';
import { unreachableOrigin, useScriptedBackend, type Reply } from '../services/testing/scriptedBackend';
import { ProjectDropdown, type ProjectDropdownProps } from './ProjectDropdown';
import { pickerTexts } from './projectDropdown/containerNoun';

const containers = (...names: string[]): Reply => ({
  json: { success: true, data: { containers: names.map((name) => ({ id: `id-${name}`, name })) } },
});

function searchOf(url: string): string | null {
  return new URL(url, 'http://x.invalid').searchParams.get('search');
}

describe('ProjectDropdown', () => {
  const backend = useScriptedBackend();
  let store: SessionStoreDouble;
  beforeEach(() => {
    store = installSessionStore(storedPair('access-1', 'refresh-1'));
    vi.spyOn(console, 'error').mockImplementation(() => undefined);
  });
  afterEach(() => {
    cleanup();
    store.restore();
    vi.restoreAllMocks();
  });

  function renderPicker(props: Partial<ProjectDropdownProps> = {}) {
    const onChange = vi.fn();
    const all: ProjectDropdownProps = {
      id: 'destination-x',
      value: null,
      onChange,
      integrationId: 'notion_placeholder',
      integrationName: 'Notion',
      ...props,
    };
    const view = render(<ProjectDropdown {...all} />);
    return {
      ...view,
      onChange,
      rerenderWith: (next: Partial<ProjectDropdownProps>) => view.rerender(<ProjectDropdown {...all} {...next} />),
    };
  }

  it.each([
    ['Notion', 'Select Notion database', 'Loading Notion databases...', 'No Notion databases found.'],
    ['Linear', 'Select Linear team', 'Loading Linear teams...', 'No Linear teams found.'],
    ['Trello', 'Select Trello board', 'Loading Trello boards...', 'No Trello boards found.'],
    ['Basecamp', 'Select Basecamp destination', 'Loading Basecamp destinations...', 'No Basecamp destinations found.'],
    [undefined, 'Select destination', 'Loading destinations...', 'No destinations found.'],
  ])('speaks of the tool %s by its noun', (name, placeholder, loading, empty) => {
    expect(pickerTexts(name)).toMatchObject({ placeholder, loading, empty });
  });

  it('fetches once when shown and says when the tool has no destinations', async () => {
    let answer = () => undefined as void;
    backend.answer('GET', '/api/linear/containers', {
      ...containers(),
      after: new Promise<void>((resolve) => (answer = resolve)),
    });
    renderPicker({ integrationId: 'row-7', integrationName: 'Linear' });
    await userEvent.click(screen.getByRole('button', { name: 'Select Linear team' }));
    expect(screen.getByRole('status')).toHaveTextContent('Loading Linear teams...');
    expect(screen.getByPlaceholderText('Search projects...')).toHaveFocus();
    answer();
    expect(await screen.findByText('No Linear teams found.')).toBeInTheDocument();
    expect(backend.requestsTo('GET', '/api/linear/containers')).toHaveLength(1);
  });

  it('sends one search for keystrokes that come quickly, and an aborted older search changes nothing', async () => {
    let releaseFirst = () => undefined as void;
    const first = new Promise<void>((resolve) => (releaseFirst = resolve));
    let releaseSearch = () => undefined as void;
    const searched = new Promise<void>((resolve) => (releaseSearch = resolve));
    backend.answer('GET', '/api/notion/containers', (request) => {
      const search = searchOf(request.url);
      if (search === null) return { ...containers('Roadmap', 'Inbox'), after: first };
      return { ...containers('Roadmap'), after: searched };
    });
    renderPicker();
    const user = userEvent.setup();
    await user.click(screen.getByRole('button', { name: 'Select Notion database' }));
    await user.type(screen.getByPlaceholderText('Search projects...'), 'road');
    await waitFor(() => expect(backend.requestsTo('GET', '/api/notion/containers')).toHaveLength(2));
    expect(backend.requests.map((request) => searchOf(request.url))).toEqual([null, 'road']);

    // The first list arrives after it was superseded: the spinner stays, no empty text shows.
    act(() => releaseFirst());
    await act(() => new Promise((resolve) => setTimeout(resolve, 50)));
    expect(screen.getByRole('status')).toHaveTextContent('Loading Notion databases...');
    expect(screen.queryByText(/No matches/)).not.toBeInTheDocument();
    expect(screen.queryByText('Inbox')).not.toBeInTheDocument();

    releaseSearch();
    expect(await screen.findByRole('button', { name: 'Roadmap' })).toBeInTheDocument();
    // With a search text the section heading is gone.
    expect(screen.queryByText('Projects')).not.toBeInTheDocument();
  });

  it('hides saved destinations while searching and says when nothing matches', async () => {
    backend.answer('GET', '/api/notion/containers', (request) =>
      searchOf(request.url) === 'zzz' ? containers() : containers('Roadmap'),
    );
    renderPicker({ savedProjects: [{ id: 's-1', name: 'Team wiki', workspaceName: 'Acme' }] });
    const user = userEvent.setup();
    await user.click(screen.getByRole('button', { name: 'Select Notion database' }));
    expect(await screen.findByText('Saved Destinations')).toBeInTheDocument();
    expect(screen.getByText('Acme')).toBeInTheDocument();
    expect(await screen.findByText('Projects')).toBeInTheDocument();

    await user.type(screen.getByPlaceholderText('Search projects...'), 'zzz');
    expect(await screen.findByText('No matches for "zzz". Try a different term.')).toBeInTheDocument();
    expect(screen.queryByText('Saved Destinations')).not.toBeInTheDocument();
  });

  it('lists an unavailable saved destination dimmed, and it can still be picked', async () => {
    backend.answer('GET', '/api/notion/containers', containers('Roadmap'));
    const { onChange } = renderPicker({ savedProjects: [{ id: 's-9', name: 'Old board', isAvailable: false }] });
    await userEvent.click(screen.getByRole('button', { name: 'Select Notion database' }));
    const row = screen.getByRole('button', { name: /Old board/ });
    expect(row).toHaveTextContent('Unavailable');
    expect(row.className).toContain('opacity-50');
    await userEvent.click(row);
    expect(onChange).toHaveBeenCalledWith('s-9', 'Old board');
    expect(screen.queryByPlaceholderText('Search projects...')).not.toBeInTheDocument();
  });

  it('reports the name of a destination known only by its id, once', async () => {
    backend.answer('GET', '/api/notion/containers', containers('Roadmap', 'Inbox'));
    const { onChange } = renderPicker({ value: 'id-Inbox' });
    await waitFor(() => expect(onChange).toHaveBeenCalledWith('id-Inbox', 'Inbox'));
    expect(screen.getByRole('button', { name: 'Inbox' })).toBeInTheDocument();
    await act(() => new Promise((resolve) => setTimeout(resolve, 50)));
    expect(onChange).toHaveBeenCalledTimes(1);
    expect(backend.requests).toHaveLength(1);
  });

  it('shows the placeholder for a saved destination that the tool no longer lists', async () => {
    backend.answer('GET', '/api/notion/containers', containers('Roadmap'));
    renderPicker({ value: 's-1', savedProjects: [{ id: 's-1', name: 'Team wiki' }] });
    await waitFor(() => expect(backend.requests).toHaveLength(1));
    expect(screen.getByRole('button', { name: 'Select Notion database' })).toBeInTheDocument();
  });

  describe('names a chosen destination while its list is not there, never with the placeholder', () => {
    it.each<[string, Partial<ProjectDropdownProps>, string]>([
      ['the name the caller knows', { value: 'id-Launch', valueName: 'Marketing Launch' }, 'Marketing Launch'],
      ['a saved destination', { value: 's-1', savedProjects: [{ id: 's-1', name: 'Team wiki' }] }, 'Team wiki'],
      ['no name known anywhere: the loading text', { value: 'id-Inbox' }, 'Loading Notion databases...'],
    ])('with %s', async (_name, props, face) => {
      let answer = () => undefined as void;
      backend.answer('GET', '/api/notion/containers', {
        ...containers('Roadmap', 'Inbox'),
        after: new Promise<void>((resolve) => (answer = resolve)),
      });
      renderPicker(props);
      await waitFor(() => expect(backend.requests).toHaveLength(1));
      expect(screen.getByRole('button', { name: face })).toBeInTheDocument();
      expect(screen.queryByRole('button', { name: 'Select Notion database' })).toBeNull();
      answer();
      await waitFor(() => expect(screen.queryByRole('button', { name: face })).toBeNull());
    });

    it('and keeps the listed name while the list is fetched again', async () => {
      let fetches = 0;
      let answerSecond = () => undefined as void;
      backend.answer('GET', '/api/notion/containers', () =>
        ++fetches === 1
          ? containers('Roadmap', 'Inbox')
          : { ...containers('Roadmap', 'Inbox'), after: new Promise<void>((resolve) => (answerSecond = resolve)) },
      );
      const { rerenderWith } = renderPicker({ value: 'id-Inbox' });
      expect(await screen.findByRole('button', { name: 'Inbox' })).toBeInTheDocument();
      // Another tool row for the same tool (a saved list changed its entry): the list is fetched anew.
      rerenderWith({ value: 'id-Inbox', integrationId: 'notion_row_2' });
      await waitFor(() => expect(backend.requests).toHaveLength(2));
      expect(screen.getByRole('button', { name: 'Inbox' })).toBeInTheDocument();
      answerSecond();
      await waitFor(() => expect(screen.getByRole('button', { name: 'Inbox' })).toBeInTheDocument());
    });
  });

  it.each([
    [
      'a lost Asana connection',
      { status: 409, json: { error: { code: 'INTEGRATION_DISCONNECTED', integrationType: 'ASANA' } } },
      'Asana needs to be reconnected.',
    ],
    [
      'a lost connection without a tool',
      { status: 409, json: { error: { code: 'INTEGRATION_DISCONNECTED' } } },
      'This integration needs to be reconnected.',
    ],
    ['a server failure', { status: 500, json: { error: 'boom' } }, 'Quorvane ran into a problem on our end.'],
  ])('shows the text for %s and fetches again on Retry', async (_name, reply, text) => {
    let failing = true;
    backend.answer('GET', '/api/notion/containers', () => (failing ? reply : containers('Roadmap')));
    renderPicker();
    await userEvent.click(screen.getByRole('button', { name: 'Select Notion database' }));
    expect(await screen.findByRole('alert')).toHaveTextContent(text);
    failing = false;
    await userEvent.click(screen.getByRole('button', { name: 'Retry' }));
    expect(await screen.findByRole('button', { name: 'Roadmap' })).toBeInTheDocument();
    expect(screen.queryByRole('alert')).not.toBeInTheDocument();
  });

  describe('one list per tool and search, shared between pickers', () => {
    const ASANA = '/api/asana/containers';
    const onChange = vi.fn();
    const picker = (id: string, value: string | null) => (
      <ProjectDropdown
        key={id}
        id={id}
        value={value}
        onChange={onChange}
        integrationId="row-1"
        integrationName="Asana"
      />
    );
    const button = (id: string) => document.getElementById(id)!;

    beforeEach(() => {
      onChange.mockClear();
      backend.answer('GET', ASANA, containers('Roadmap', 'Inbox'));
    });

    it("the flow's picker and the review's picker ask once for one pick", async () => {
      const user = userEvent.setup();
      const view = render(picker('flow', 'id-Roadmap'));
      await waitFor(() => expect(onChange).toHaveBeenCalledWith('id-Roadmap', 'Roadmap'));

      // The review opens on the same destination; the user picks another there, then opens the flow's.
      view.rerender([picker('flow', 'id-Roadmap'), picker('review', 'id-Roadmap')]);
      await user.click(button('review'));
      await user.click(await screen.findByRole('button', { name: 'Inbox' }));
      expect(onChange).toHaveBeenLastCalledWith('id-Inbox', 'Inbox');
      view.rerender([picker('flow', 'id-Inbox'), picker('review', 'id-Inbox')]);
      await user.click(button('flow'));
      expect(await screen.findByRole('button', { name: 'Roadmap' })).toBeInTheDocument();
      expect(backend.requestsTo('GET', ASANA)).toHaveLength(1);

      // Once no picker shows the list, a picker shown anew asks again.
      view.rerender([]);
      view.rerender(picker('later', 'id-Inbox'));
      await waitFor(() => expect(backend.requestsTo('GET', ASANA)).toHaveLength(2));
    });

    it('a search is a list of its own, and two pickers asking at once share the request', async () => {
      let answer = () => undefined as void;
      backend.answer('GET', ASANA, (request) =>
        searchOf(request.url) === 'road'
          ? containers('Roadmap')
          : { ...containers('Roadmap', 'Inbox'), after: new Promise<void>((resolve) => (answer = resolve)) },
      );
      const user = userEvent.setup();
      render([picker('flow', null), picker('review', null)]);
      await user.click(button('review'));
      await waitFor(() => expect(backend.requestsTo('GET', ASANA)).toHaveLength(1));
      answer();
      expect(await screen.findByRole('button', { name: 'Inbox' })).toBeInTheDocument();
      await user.type(screen.getByPlaceholderText('Search projects...'), 'road');
      await waitFor(() => expect(backend.requests.map((request) => searchOf(request.url))).toEqual([null, 'road']));
      expect(await screen.findByRole('button', { name: 'Roadmap' })).toBeInTheDocument();
      expect(screen.queryByRole('button', { name: 'Inbox' })).not.toBeInTheDocument();
    });

    it('a new sign-in never sees the list of the session before', async () => {
      const view = render(picker('flow', 'id-Roadmap'));
      await waitFor(() => expect(onChange).toHaveBeenCalledWith('id-Roadmap', 'Roadmap'));
      await act(() => clearAuthToken());
      await act(() => setTokenPair('access-2', 'refresh-2'));
      view.rerender([picker('flow', 'id-Roadmap'), picker('review', 'id-Roadmap')]);
      await waitFor(() => expect(backend.requestsTo('GET', ASANA)).toHaveLength(2));
      expect(backend.requestsTo('GET', ASANA)[1]!.headers.authorization).toBe('Bearer access-2');
    });
  });

  it('says the destinations could not be loaded when the backend cannot be reached', async () => {
    apiClient.defaults.baseURL = await unreachableOrigin();
    renderPicker();
    await userEvent.click(screen.getByRole('button', { name: 'Select Notion database' }));
    expect(await screen.findByRole('alert', {}, { timeout: 3000 })).toHaveTextContent(
      'Could not load destinations. Check your connection and try again.',
    );
  });

  it('is used with the keyboard: arrows move through the rows, Enter picks', async () => {
    backend.answer('GET', '/api/notion/containers', containers('Roadmap', 'Inbox'));
    const { onChange } = renderPicker({ savedProjects: [{ id: 's-1', name: 'Team wiki' }] });
    const user = userEvent.setup();
    screen.getByRole('button', { name: 'Select Notion database' }).focus();
    await user.keyboard('{Enter}');
    await screen.findByRole('button', { name: 'Inbox' });
    await user.keyboard('{ArrowDown}');
    expect(screen.getByRole('button', { name: 'Team wiki' })).toHaveFocus();
    await user.keyboard('{End}');
    expect(screen.getByRole('button', { name: 'Inbox' })).toHaveFocus();
    await user.keyboard('{ArrowUp}{Enter}');
    expect(onChange).toHaveBeenCalledWith('id-Roadmap', 'Roadmap');
  });

  it('ignores clicks while disabled', async () => {
    backend.answer('GET', '/api/notion/containers', containers('Roadmap'));
    renderPicker({ disabled: true });
    await userEvent.click(screen.getByRole('button', { name: 'Select Notion database' }));
    expect(screen.queryByPlaceholderText('Search projects...')).not.toBeInTheDocument();
  });

  it('closes an open list when it becomes disabled, and takes no pick from it', async () => {
    backend.answer('GET', '/api/notion/containers', containers('Roadmap', 'Inbox'));
    const { rerenderWith, onChange } = renderPicker({ savedProjects: [{ id: 'id-Saved', name: 'Saved one' }] });
    await userEvent.click(screen.getByRole('button', { name: 'Select Notion database' }));
    const row = await screen.findByRole('button', { name: 'Inbox' });
    const saved = screen.getByRole('button', { name: 'Saved one' });
    // A send starts while the list is open; a click already on its way still lands on a row.
    rerenderWith({ disabled: true, savedProjects: [{ id: 'id-Saved', name: 'Saved one' }] });
    act(() => {
      row.click();
      saved.click();
    });
    expect(onChange).not.toHaveBeenCalled();
    expect(screen.queryByPlaceholderText('Search projects...')).not.toBeInTheDocument();
    expect(screen.getByRole('button', { name: 'Select Notion database' })).toHaveAttribute('aria-expanded', 'false');
  });
});
