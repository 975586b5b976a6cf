import '@testing-library/jest-dom/vitest';
import { cleanup, render, screen, waitFor, within } from '@testing-library/react';
import userEvent from '@testing-library/user-event';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { installSessionStore, storedPair, type SessionStoreDouble } from '../../lib/testing/sessionStore';
import { useScriptedBackend } from '../../services/testing/scriptedBackend';
import { TaskHistory } from './TaskHistory';

const LIST = '/api/tasks';
const FACETS = '/api/tasks/facets';

function wireTask(id: string, overrides: Record<string, unknown> = {}) {
  return { id, title: `Task ${id}`, integrationType: 'JIRA', createdAt: new Date().toISOString(), ...overrides };
}

describe('TaskHistory', () => {
  const backend = useScriptedBackend();
  let store: SessionStoreDouble;
  let errors: ReturnType<typeof vi.spyOn>;
  beforeEach(() => {
    store = installSessionStore(storedPair('access-1', 'refresh-1'));
    errors = vi.spyOn(console, 'error').mockImplementation(() => undefined);
    vi.spyOn(console, 'warn').mockImplementation(() => undefined);
    backend.answer('GET', FACETS, { json: { success: true, data: { sources: [], integrationTypes: [] } } });
  });
  afterEach(() => {
    cleanup();
    store.restore();
    vi.restoreAllMocks();
  });

  const listUrls = () => backend.requestsTo('GET', LIST).map((request) => request.url);
  const rows = () => within(screen.getByRole('list', { name: 'Tasks' })).getAllByRole('listitem');
  const titles = () => rows().map((row) => row.querySelector('p')?.textContent);

  it('loads the first page, shows each row, and pages with "Load more"', async () => {
    const user = userEvent.setup();
    backend.answer('GET', LIST, (request) =>
      request.url.includes('cursor=')
        ? { json: { success: true, data: [wireTask('3'), wireTask('2')], nextCursor: null } }
        : { json: { success: true, data: [wireTask('5'), wireTask('4')], nextCursor: 'c2' } },
    );
    const onBack = vi.fn();
    render(<TaskHistory onBack={onBack} />);
    expect(screen.getByText('Loading tasks...')).toBeInTheDocument();
    await screen.findByRole('list', { name: 'Tasks' });
    expect(titles()).toEqual(['Task 5', 'Task 4']);
    await user.click(screen.getByRole('button', { name: 'Load more' }));
    await waitFor(() => expect(titles()).toEqual(['Task 5', 'Task 4', 'Task 3', 'Task 2']));
    expect(screen.queryByRole('button', { name: 'Load more' })).toBeNull();
    expect(listUrls()).toEqual(['/api/tasks?limit=50', '/api/tasks?limit=50&cursor=c2']);
    await user.click(screen.getByRole('button', { name: 'Go back' }));
    expect(onBack).toHaveBeenCalledTimes(1);
  });

  it('shows the source, platform, project, date, status and only an http(s) link', async () => {
    backend.answer('GET', LIST, {
      json: {
        success: true,
        data: [
          wireTask('a', {
            title: 'From the phone',
            source: 'mobile-ios',
            projectName: 'Ops',
            status: 'QUEUED',
            externalUrl: 'https://x.atlassian.net/browse/OPS-1',
          }),
          wireTask('b', {
            source: null,
            integrationType: undefined,
            status: 'Error',
            externalUrl: 'javascript:alert(1)',
          }),
          wireTask('c', { integrationType: 'TRELLO', integrationTaskUrl: 'file:///etc/passwd' }),
          wireTask('d', { createdAt: undefined, integrationTaskUrl: 'http://tool.test/d' }),
        ],
      },
    });
    render(<TaskHistory onBack={() => undefined} />);
    await screen.findByRole('list', { name: 'Tasks' });
    const [phone, unknown, trello, undated] = rows();
    expect(phone).toHaveTextContent('iPhone');
    expect(within(phone!).getByRole('img', { name: 'Created on iPhone' })).toBeInTheDocument();
    expect(phone).toHaveTextContent('Jira');
    expect(phone).toHaveTextContent('Ops');
    expect(phone).toHaveTextContent('Pending');
    expect(within(phone!).getByRole('link', { name: 'Open in Jira' })).toHaveAttribute(
      'href',
      'https://x.atlassian.net/browse/OPS-1',
    );
    expect(unknown).toHaveTextContent('Unknown');
    expect(within(unknown!).getByText('Unknown')).toHaveAttribute('title', 'Origin device not recorded');
    expect(unknown).toHaveTextContent('Local');
    expect(unknown).toHaveTextContent('Failed');
    expect(within(unknown!).queryByRole('link')).toBeNull();
    // A failed row cannot be sent again from here: no retry that would only pretend.
    expect(within(unknown!).queryByRole('button')).toBeNull();
    expect(trello).toHaveTextContent('Trello');
    expect(within(trello!).queryByRole('link')).toBeNull();
    expect(undated).toHaveTextContent('just now');
    expect(within(undated!).getByRole('link')).toHaveAttribute('href', 'http://tool.test/d');
  });

  it('searches 300 ms after the last keystroke, trimmed, and reloads unfiltered when cleared', async () => {
    const user = userEvent.setup();
    backend.answer('GET', LIST, { json: { success: true, data: [], nextCursor: null } });
    render(<TaskHistory onBack={() => undefined} />);
    await screen.findByText('No tasks yet');
    await user.type(screen.getByRole('searchbox', { name: 'Search captures' }), ' standup ');
    expect(listUrls()).toEqual(['/api/tasks?limit=50']);
    await screen.findByText('No matches. Try a different search or filter.');
    expect(listUrls()).toEqual(['/api/tasks?limit=50', '/api/tasks?limit=50&q=standup']);
    await user.click(screen.getByRole('button', { name: 'Clear search' }));
    await screen.findByText('No tasks yet');
    expect(listUrls()).toEqual(['/api/tasks?limit=50', '/api/tasks?limit=50&q=standup', '/api/tasks?limit=50']);
  });

  it('offers the surfaces the facets name, in the fixed order, and filters by them', async () => {
    const user = userEvent.setup();
    backend.answer('GET', FACETS, {
      json: {
        success: true,
        data: {
          sources: [
            { value: 'desktop-win', count: 1 },
            { value: 'mobile-ios', count: 2 },
          ],
        },
      },
    });
    backend.answer('GET', LIST, { json: { success: true, data: [wireTask('1')] } });
    render(<TaskHistory onBack={() => undefined} />);
    await waitFor(() =>
      expect(screen.getAllByRole('button', { pressed: false }).map((pill) => pill.textContent)).toEqual([
        'iPhone',
        'Windows',
      ]),
    );
    expect(screen.getByRole('button', { name: 'All', pressed: true })).toBeInTheDocument();
    await user.click(screen.getByRole('button', { name: 'Windows' }));
    await waitFor(() => expect(listUrls()).toContain('/api/tasks?limit=50&source=desktop-win'));
    expect(screen.getByRole('button', { name: 'Windows', pressed: true })).toBeInTheDocument();
  });

  it('shows every surface when the facets cannot be read', async () => {
    backend.answer('GET', FACETS, { status: 500, json: {} });
    backend.answer('GET', LIST, { json: { success: true, data: [] } });
    render(<TaskHistory onBack={() => undefined} />);
    await screen.findByText('No tasks yet');
    await waitFor(() =>
      expect(screen.getByRole('button', { name: 'All' }).parentElement!.querySelectorAll('button')).toHaveLength(8),
    );
  });

  it('offers no surface pill until the facets answer, so none shows that then goes away', async () => {
    let answer = () => undefined as void;
    backend.answer('GET', FACETS, {
      after: new Promise<void>((resolve) => (answer = resolve)),
      json: { success: true, data: { sources: [{ value: 'web', count: 1 }] } },
    });
    backend.answer('GET', LIST, { json: { success: true, data: [wireTask('1')] } });
    render(<TaskHistory onBack={() => undefined} />);
    await screen.findByText('Task 1');
    const bar = screen.getByRole('group', { name: 'Filter by surface' });
    expect(bar).toHaveAttribute('aria-busy', 'true');
    expect(
      within(bar)
        .getAllByRole('button')
        .map((pill) => pill.textContent),
    ).toEqual(['All']);
    answer();
    await waitFor(() =>
      expect(
        within(bar)
          .getAllByRole('button')
          .map((pill) => pill.textContent),
      ).toEqual(['All', 'Web']),
    );
    expect(bar).toHaveAttribute('aria-busy', 'false');
  });

  it('tells an outage from an empty history, and retries', async () => {
    const user = userEvent.setup();
    backend.answer('GET', LIST, { status: 503, json: { success: false } });
    render(<TaskHistory onBack={() => undefined} />);
    const alert = await screen.findByRole('alert');
    expect(alert).toHaveTextContent('Could not load your tasks.');
    expect(screen.queryByText('No tasks yet')).toBeNull();
    expect(errors).toHaveBeenCalledWith('Error fetching task history:', 'HTTP 503');
    backend.answer('GET', LIST, { json: { success: true, data: [wireTask('1')] } });
    await user.click(within(alert).getByRole('button', { name: 'Retry' }));
    await screen.findByRole('list', { name: 'Tasks' });
    expect(titles()).toEqual(['Task 1']);
  });

  it('keeps the list when "Load more" fails, and lets it be tried again', async () => {
    const user = userEvent.setup();
    let more = 0;
    backend.answer('GET', LIST, (request) => {
      if (!request.url.includes('cursor=')) return { json: { success: true, data: [wireTask('2')], nextCursor: 'c' } };
      more += 1;
      return more === 1 ? { drop: true } : { json: { success: true, data: [wireTask('1')], nextCursor: null } };
    });
    render(<TaskHistory onBack={() => undefined} />);
    await user.click(await screen.findByRole('button', { name: 'Load more' }));
    expect(await screen.findByText(/Could not load more tasks\./)).toBeInTheDocument();
    expect(titles()).toEqual(['Task 2']);
    await user.click(screen.getByRole('button', { name: 'Load more' }));
    await waitFor(() => expect(titles()).toEqual(['Task 2', 'Task 1']));
  });

  it('never lets an older search answered late replace a newer one', async () => {
    const user = userEvent.setup();
    let releaseOld = () => undefined as void;
    const oldGate = new Promise<void>((resolve) => (releaseOld = resolve));
    backend.answer('GET', LIST, (request) => {
      if (request.url.includes('q=old')) return { json: { success: true, data: [wireTask('old')] }, after: oldGate };
      if (request.url.includes('q=new')) return { json: { success: true, data: [wireTask('new')] } };
      return { json: { success: true, data: [] } };
    });
    render(<TaskHistory onBack={() => undefined} />);
    await screen.findByText('No tasks yet');
    const search = screen.getByRole('searchbox', { name: 'Search captures' });
    await user.type(search, 'old');
    await waitFor(() => expect(listUrls()).toContain('/api/tasks?limit=50&q=old'));
    await user.clear(search);
    await user.type(search, 'new');
    await screen.findByText('Task new');
    releaseOld();
    await waitFor(() => expect(backend.requests.length).toBeGreaterThan(3));
    await new Promise((resolve) => setTimeout(resolve, 100));
    expect(titles()).toEqual(['Task new']);
  });

  it('drops a "Load more" answer that belongs to the list before a new search', async () => {
    const user = userEvent.setup();
    let releaseMore = () => undefined as void;
    const moreGate = new Promise<void>((resolve) => (releaseMore = resolve));
    backend.answer('GET', LIST, (request) => {
      if (request.url.includes('cursor='))
        return { json: { success: true, data: [wireTask('stale')] }, after: moreGate };
      if (request.url.includes('q=x')) return { json: { success: true, data: [wireTask('x')] } };
      return { json: { success: true, data: [wireTask('first')], nextCursor: 'c' } };
    });
    render(<TaskHistory onBack={() => undefined} />);
    await user.click(await screen.findByRole('button', { name: 'Load more' }));
    await user.type(screen.getByRole('searchbox', { name: 'Search captures' }), 'x');
    await screen.findByText('Task x');
    releaseMore();
    await new Promise((resolve) => setTimeout(resolve, 100));
    expect(titles()).toEqual(['Task x']);
  });

  it('shows the rows it can read and says how many it could not', async () => {
    backend.answer('GET', LIST, {
      json: {
        success: true,
        data: [wireTask('1'), { title: 'no id' }, 'junk', wireTask('2', { title: { nested: true } })],
      },
    });
    render(<TaskHistory onBack={() => undefined} />);
    await screen.findByRole('list', { name: 'Tasks' });
    expect(titles()).toEqual(['Task 1', 'Untitled task']);
    expect(screen.getByRole('note')).toHaveTextContent('2 entries could not be read and are not shown.');
  });

  it('reads an unreadable page as a failure, not as no tasks', async () => {
    backend.answer('GET', LIST, { json: { success: true, data: 'not a list' } });
    render(<TaskHistory onBack={() => undefined} />);
    expect(await screen.findByRole('alert')).toHaveTextContent('The task history could not be read.');
  });
});
