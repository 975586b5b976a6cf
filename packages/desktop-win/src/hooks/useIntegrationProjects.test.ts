import { act, renderHook, waitFor } from '@testing-library/react';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { installSessionStore, storedPair, type SessionStoreDouble } from '../lib/testing/sessionStore';
import { useScriptedBackend, type Reply } from '../services/testing/scriptedBackend';
import { useIntegrationProjects } from './useIntegrationProjects';

const containers = (...names: string[]): Reply => ({
  json: { success: true, data: { containers: names.map((name) => ({ id: name, name })) } },
});

describe('useIntegrationProjects', () => {
  const backend = useScriptedBackend();
  let store: SessionStoreDouble;
  beforeEach(() => {
    store = installSessionStore(storedPair('access-1', 'refresh-1'));
  });
  afterEach(() => {
    store.restore();
    vi.restoreAllMocks();
  });

  it('shows only the answer to the latest search text, however the answers arrive', async () => {
    let releaseOld = () => undefined as void;
    const old = new Promise<void>((resolve) => (releaseOld = resolve));
    backend.answer('GET', '/api/linear/containers', (request) => {
      const search = new URL(request.url, backend.origin).searchParams.get('search');
      if (search === 'en') return { ...containers('Engine room'), after: old };
      return search === 'eng team' ? containers('Eng Team') : containers('Eng Team', 'Design');
    });
    // A row id the backend assigned: the tool comes from its type.
    const tool = { id: 'row-9', integrationType: 'LINEAR', name: 'Linear' };
    const { result, rerender } = renderHook(({ search }) => useIntegrationProjects(tool, search), {
      initialProps: { search: '' },
    });
    await waitFor(() => expect(result.current.projects.map((project) => project.name)).toEqual(['Eng Team', 'Design']));

    rerender({ search: 'en' });
    await waitFor(() => expect(backend.requests).toHaveLength(2));
    rerender({ search: 'eng team' });
    await waitFor(() => expect(result.current.projects.map((project) => project.name)).toEqual(['Eng Team']));
    act(() => releaseOld());
    await act(() => new Promise((resolve) => setTimeout(resolve, 50)));
    expect(result.current.projects.map((project) => project.name)).toEqual(['Eng Team']);
    expect(result.current.loading).toBe(false);
    expect(backend.requests.map((request) => request.url)).toEqual([
      '/api/linear/containers',
      '/api/linear/containers?search=en',
      '/api/linear/containers?search=eng+team',
    ]);
  });

  it('waits for typing to pause before searching', async () => {
    backend.answer('GET', '/api/asana/containers', containers('Launch'));
    const tool = { id: 'asana_placeholder', integrationType: 'asana', name: 'Asana' };
    const { result, rerender } = renderHook(({ search }) => useIntegrationProjects(tool, search), {
      initialProps: { search: '' },
    });
    await waitFor(() => expect(result.current.projects).toHaveLength(1));
    for (const search of ['l', 'la', 'lau']) rerender({ search });
    await waitFor(() => expect(backend.requests).toHaveLength(2));
    expect(backend.requests[1]!.url).toBe('/api/asana/containers?search=lau');
  });

  it('shows the error text of a failed fetch', async () => {
    vi.spyOn(console, 'error').mockImplementation(() => undefined);
    backend.answer('GET', '/api/trello/containers', { status: 502, json: { error: 'Trello is unavailable' } });
    const tool = { id: 'trello_placeholder', integrationType: 'TRELLO', name: 'Trello' };
    const { result } = renderHook(() => useIntegrationProjects(tool, ''));
    await waitFor(() => expect(result.current.error).toBe('Trello is unavailable'));
  });
});
