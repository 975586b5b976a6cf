import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { installSessionStore, storedPair, type SessionStoreDouble } from '../lib/testing/sessionStore';
import { fetchIntegrationProjects, getProjectsEndpoint, readContainers } from './fetchIntegrationProjects';
import { useScriptedBackend } from './testing/scriptedBackend';

describe('destination containers', () => {
  const backend = useScriptedBackend();
  let store: SessionStoreDouble;
  beforeEach(() => {
    store = installSessionStore(storedPair('access-1', 'refresh-1'));
  });
  afterEach(() => {
    store.restore();
    vi.restoreAllMocks();
  });

  it("asks Linear's path with the search form-encoded, from the placeholder id", async () => {
    backend.answer('GET', '/api/linear/containers', {
      json: { success: true, data: { containers: [{ id: 't1', name: 'Eng Team' }] } },
    });
    const result = await fetchIntegrationProjects({ integrationId: 'linear_placeholder', search: 'eng team' });
    expect(backend.requests.map((request) => request.url)).toEqual(['/api/linear/containers?search=eng+team']);
    expect(result).toEqual({
      projects: [{ id: 't1', name: 'Eng Team' }],
      hasMore: false,
      recentProjects: [],
      nextPageToken: null,
    });
  });

  it('takes the tool from the name when given, and sends no query for an empty text', async () => {
    backend.answer('GET', '/api/jira/containers', { json: [] });
    await fetchIntegrationProjects({ integrationId: 'row-17', integrationName: 'JIRA' });
    expect(backend.requests.map((request) => request.url)).toEqual(['/api/jira/containers']);
  });

  it.each([
    ['data.containers', { data: { containers: [{ gid: 'g1', title: 'Launch' }] } }, [{ id: 'g1', name: 'Launch' }]],
    ['data.projects', { data: { projects: [{ databaseId: 'd1', name: 'Wiki' }] } }, [{ id: 'd1', name: 'Wiki' }]],
    [
      'top-level containers',
      { success: true, containers: [{ id: 'a', gid: 'b', name: 'A', title: 'B' }] },
      [{ id: 'a', name: 'A' }],
    ],
    [
      'a bare list',
      [{ id: 'x' }, { title: 'Untitled' }],
      [
        { id: 'x', name: '' },
        { id: '', name: 'Untitled' },
      ],
    ],
    ['data as a bare list', { data: [{ id: 7, name: 'Numbered' }] }, [{ id: '7', name: 'Numbered' }]],
    [
      'duplicates and odd elements, kept in order',
      [{ id: 'x', name: 'X' }, { id: 'x', name: 'X' }, null, 3],
      [
        { id: 'x', name: 'X' },
        { id: 'x', name: 'X' },
        { id: '', name: '' },
        { id: '', name: '' },
      ],
    ],
  ])('reads %s', (_shape, body, projects) => {
    expect(readContainers(body)).toEqual(projects);
  });

  it.each([
    ['a record without a list', { data: { containers: 'none' } }],
    ['a text', 'oops'],
    ['nothing', null],
  ])('refuses %s', (_shape, body) => {
    expect(() => readContainers(body)).toThrow('The containers answer holds no list');
  });

  it('rejects a name outside the registry without a request', async () => {
    const logged = vi.spyOn(console, 'error').mockImplementation(() => undefined);
    expect(() => getProjectsEndpoint('Basecamp')).toThrow('Integration "basecamp" is not currently supported');
    await expect(fetchIntegrationProjects({ integrationId: 'basecamp_placeholder' })).rejects.toThrow(
      'Integration "basecamp_placeholder" is not currently supported',
    );
    expect(backend.requests).toHaveLength(0);
    expect(logged).toHaveBeenCalledTimes(1);
  });

  it('rejects an HTTP failure with its own error, logged without secrets; a cancellation unlogged', async () => {
    const logged = vi.spyOn(console, 'error').mockImplementation(() => undefined);
    backend.answer('GET', '/api/asana/containers', {
      status: 409,
      json: {
        success: false,
        error: { code: 'INTEGRATION_DISCONNECTED', message: 'Reconnect Asana', integrationType: 'ASANA' },
      },
    });
    const failure = await fetchIntegrationProjects({ integrationId: 'asana_placeholder' }).catch(
      (error: unknown) => error,
    );
    expect((failure as { response?: { status: number } }).response?.status).toBe(409);
    expect(logged).toHaveBeenCalledWith('Error fetching integration projects:', 'HTTP 409');
    expect(JSON.stringify(logged.mock.calls)).not.toContain('access-1');

    logged.mockClear();
    backend.answer('GET', '/api/asana/containers', { hang: true });
    const controller = new AbortController();
    const pending = fetchIntegrationProjects({ integrationId: 'asana_placeholder', signal: controller.signal });
    controller.abort();
    await expect(pending).rejects.toBeDefined();
    expect(logged).not.toHaveBeenCalled();
  });
});
