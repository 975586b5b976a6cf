import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import {
  DESCRIPTION_LIMIT,
  TITLE_LIMIT,
  getTaskFacets,
  getTaskHistory,
  mapApiTask,
  mapTaskStatus,
  UNREADABLE_HISTORY,
} from './taskService';
import { installSessionStore, storedPair, type SessionStoreDouble } from '../lib/testing/sessionStore';
import { useScriptedBackend } from './testing/scriptedBackend';

const NOW = new Date('2026-06-01T12:00:00Z');

describe('mapTaskStatus', () => {
  it.each([
    [undefined, 'success'],
    ['', 'success'],
    ['QUEUED', 'pending'],
    ['Pending', 'pending'],
    ['ERROR', 'failed'],
    ['failed', 'failed'],
    ['done', 'success'],
    [42, 'success'],
  ])('%j gives %s', (status, expected) => {
    expect(mapTaskStatus(status)).toBe(expected);
  });
});

describe('mapApiTask', () => {
  it('takes the tool, the date and the optional members as received', () => {
    expect(
      mapApiTask(
        {
          id: 't-1',
          title: 'Ship it',
          integrationType: 'TRELLO',
          platform: 'ignored',
          createdAt: '2026-05-06T18:14:00Z',
          status: 'queued',
          description: null,
          projectName: 'Doing',
          externalUrl: 'https://trello.com/c/1',
          source: 'mobile-ios',
          extra: 'not read',
        },
        NOW,
      ),
    ).toEqual({
      id: 't-1',
      title: 'Ship it',
      platform: 'TRELLO',
      timestamp: new Date('2026-05-06T18:14:00Z'),
      status: 'pending',
      description: null,
      projectName: 'Doing',
      externalUrl: 'https://trello.com/c/1',
      integrationTaskUrl: null,
      source: 'mobile-ios',
    });
  });

  it('falls back to platform, then "unknown", and to timestamp, then now', () => {
    expect(
      mapApiTask({ id: 'a', title: 'x', platform: 'NOTION', timestamp: '2026-01-01T00:00:00Z' }, NOW),
    ).toMatchObject({
      platform: 'NOTION',
      timestamp: new Date('2026-01-01T00:00:00Z'),
    });
    expect(mapApiTask({ id: 'b', title: 'x', createdAt: 'not a date' }, NOW)).toMatchObject({
      platform: 'unknown',
      timestamp: NOW,
      source: null,
    });
  });

  it.each([null, 'row', [], { title: 'no id' }, { id: 7, title: 'numeric id' }, { id: '', title: 'empty id' }])(
    'refuses %j as no task record',
    (row) => {
      expect(mapApiTask(row, NOW)).toBeNull();
    },
  );

  it('keeps a row whose title or members have the wrong type, as texts it can show', () => {
    expect(mapApiTask({ id: 'c', title: 12, description: { a: 1 }, externalUrl: 5 }, NOW)).toMatchObject({
      title: '',
      description: null,
      externalUrl: null,
    });
  });
});

describe('mapApiTask with huge members', () => {
  it('cuts a title and a description no row can show whole, and says so', () => {
    const task = mapApiTask({ id: 't-1', title: 'T'.repeat(10_000), description: 'd'.repeat(50_000_000) })!;
    expect(task.title).toBe(`${'T'.repeat(TITLE_LIMIT)}… [cut: 10,000 characters in all]`);
    expect(task.description).toBe(`${'d'.repeat(DESCRIPTION_LIMIT)}… [cut: 50,000,000 characters in all]`);
    expect(mapApiTask({ id: 't-2', title: 'Short', description: 'Fine' })).toMatchObject({
      title: 'Short',
      description: 'Fine',
    });
  });
});

describe('getTaskHistory and getTaskFacets', () => {
  const backend = useScriptedBackend();
  let warnings: ReturnType<typeof vi.spyOn>;
  let store: SessionStoreDouble;
  beforeEach(() => {
    store = installSessionStore(storedPair('access-1', 'refresh-1'));
    warnings = vi.spyOn(console, 'warn').mockImplementation(() => undefined);
  });
  afterEach(() => {
    store.restore();
    vi.restoreAllMocks();
  });

  const listUrls = () => backend.requestsTo('GET', '/api/tasks').map((request) => request.url);

  it('asks for 50 by default, puts the cursor after the limit, trims the search and form-encodes', async () => {
    backend.answer('GET', '/api/tasks', { json: { success: true, data: [], nextCursor: null } });
    await getTaskHistory();
    await getTaskHistory({ q: '  standup notes ', source: 'desktop-win' });
    await getTaskHistory({ cursor: 'b2Zmc2V0OjUw', q: '   ' });
    await getTaskHistory({ limit: 10, q: 'a&b=c', integrationType: 'JIRA', since: '2026-01-01' });
    expect(listUrls()).toEqual([
      '/api/tasks?limit=50',
      '/api/tasks?limit=50&q=standup+notes&source=desktop-win',
      '/api/tasks?limit=50&cursor=b2Zmc2V0OjUw',
      '/api/tasks?limit=10&q=a%26b%3Dc&integrationType=JIRA&since=2026-01-01',
    ]);
  });

  it('returns the rows in order with the cursor, and counts the rows it cannot read', async () => {
    backend.answer('GET', '/api/tasks', {
      json: {
        success: true,
        data: [{ id: '2', title: 'Newer' }, 'garbage', null, { title: 'no id' }, { id: '1', title: 'Older' }],
        nextCursor: 'next',
      },
    });
    const page = await getTaskHistory();
    expect(page.tasks.map((task) => task.title)).toEqual(['Newer', 'Older']);
    expect(page.nextCursor).toBe('next');
    expect(page.skipped).toBe(3);
  });

  it('reads an answer without data or cursor as the empty last page', async () => {
    backend.answer('GET', '/api/tasks', { json: { success: true } });
    expect(await getTaskHistory()).toEqual({ tasks: [], nextCursor: null, skipped: 0 });
  });

  it.each([
    ['a server error', { status: 500, json: { success: false } }, /500/],
    ['data that is not a list', { json: { success: true, data: { id: '1' } } }, UNREADABLE_HISTORY],
    ['a body that is not an object', { json: 'ok' }, UNREADABLE_HISTORY],
  ])('rejects on %s, so the view can tell it from an empty history', async (_, reply, message) => {
    backend.answer('GET', '/api/tasks', reply);
    await expect(getTaskHistory()).rejects.toThrow(message);
  });

  it('reads the facets, and gives none on a failure or an unreadable answer', async () => {
    backend.answer('GET', '/api/tasks/facets', {
      json: {
        success: true,
        data: {
          sources: [{ value: 'desktop-win', count: 2 }, { value: '', count: 1 }, { count: 3 }],
          integrationTypes: [{ value: 'JIRA', count: 2 }],
        },
      },
    });
    expect(await getTaskFacets()).toEqual({
      sources: [{ value: 'desktop-win', count: 2 }],
      integrationTypes: [{ value: 'JIRA', count: 2 }],
    });
    backend.answer('GET', '/api/tasks/facets', { status: 503, json: {} });
    expect(await getTaskFacets()).toBeNull();
    backend.answer('GET', '/api/tasks/facets', { json: { success: true } });
    expect(await getTaskFacets()).toBeNull();
    expect(warnings).toHaveBeenCalledWith('Error fetching task facets:', 'HTTP 503');
  });
});
