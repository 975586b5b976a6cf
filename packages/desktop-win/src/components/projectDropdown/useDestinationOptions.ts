/**
 * The containers a destination picker offers: fetched when the picker is first shown, for each new
 * search text, when it opens with an empty list, and when its value changes to a destination it has
 * not fetched for. Pickers of one tool and search share one list (`containerLists`), so a second
 * picker or a second fetch asks the backend nothing while the list is held. Only the newest
 * request's answer is applied; an older one is given up.
 */
import { useCallback, useEffect, useLayoutEffect, useRef, useState } from 'react';
import { useLatestLoad } from '../../hooks/useLatestLoad';
import type { Load } from '../../lib/latestLoad';
import { holdContainerList, loadContainerList } from '../../services/containerLists';
import type { ContainerRecord } from '../../services/fetchIntegrationProjects';
import { toolKeyOf } from '../../services/toolKey';
import { fetchErrorText, isCancelled } from './fetchErrorText';

interface DestinationOptionsInput {
  integrationId: string | null;
  integrationName: string | undefined;
  value: string | null;
  open: boolean;
  /** The search text in effect (already debounced). */
  search: string;
  /** Tells the owner the name of `value` once the fetched list holds it. */
  onNameFound: (id: string, name: string) => void;
}

interface DestinationOptions {
  projects: ContainerRecord[];
  loading: boolean;
  /** `projects` is the answer for this tool and search, and no newer fetch is under way. */
  settled: boolean;
  error: string | null;
  retry: () => void;
}

export function useDestinationOptions({
  integrationId,
  integrationName,
  value,
  open,
  search,
  onNameFound,
}: DestinationOptionsInput): DestinationOptions {
  const [projects, setProjects] = useState<ContainerRecord[]>([]);
  const [loading, setLoading] = useState(false);
  const [error, setError] = useState<string | null>(null);
  const [initialFetchDoneForValue, setInitialFetchDoneForValue] = useState<string | null>(null);
  const [answeredFor, setAnsweredFor] = useState<string | null>(null);
  const loads = useLatestLoad();
  /** The load whose answer the picker waits for, if any. */
  const inFlight = useRef<Load | null>(null);
  const lastContext = useRef<{ integrationId: string | null; search: string } | null>(null);
  const reportedValue = useRef<string | null>(null);
  const onNameFoundRef = useRef(onNameFound);
  useLayoutEffect(() => {
    onNameFoundRef.current = onNameFound;
  });

  const toolKey = toolKeyOf(integrationName) ?? undefined;
  const contextKey = JSON.stringify([integrationId, toolKey ?? null, search]);

  const fetchProjects = useCallback(
    async (fresh = false) => {
      if (!integrationId) return;
      setLoading(true);
      setError(null);
      const load = loads.begin();
      inFlight.current = load;
      try {
        const query = { integrationId, ...(toolKey ? { toolKey } : {}), search };
        const list = await loadContainerList(query, { signal: load.signal, fresh });
        if (!load.current()) return;
        setProjects(list);
        setAnsweredFor(contextKey);
      } catch (failure) {
        if (!load.current() || isCancelled(failure)) return;
        setError(fetchErrorText(failure));
      } finally {
        if (inFlight.current === load) {
          inFlight.current = null;
          setLoading(false);
        }
      }
    },
    [loads, integrationId, toolKey, search, contextKey],
  );

  // The list shown stays shared while the picker shows it. Declared before the fetching effect, so
  // a list fetched for this tool and search is held from the start.
  useEffect(() => {
    if (!integrationId) return;
    return holdContainerList({ integrationId, ...(toolKey ? { toolKey } : {}), search });
  }, [integrationId, toolKey, search]);

  useEffect(() => {
    const last = lastContext.current;
    const integrationChanged = last?.integrationId !== integrationId;
    const searchChanged = last?.search !== search;
    let listEmpty = projects.length === 0;
    let fetchedFor = initialFetchDoneForValue;
    if (integrationChanged || searchChanged) {
      // The list belongs to one tool and one search text; another context starts empty.
      // eslint-disable-next-line react-hooks/set-state-in-effect
      if (!listEmpty) setProjects([]);
      listEmpty = true;
      fetchedFor = null;
      setInitialFetchDoneForValue(null);
      reportedValue.current = null;
    }
    setError(null);
    if (integrationId) {
      // An empty list that a request for this very context is filling needs no second request.
      const emptyAndIdle = listEmpty && (inFlight.current === null || integrationChanged || searchChanged);
      if (open) {
        if (emptyAndIdle || fetchedFor !== value || integrationChanged) void fetchProjects();
        if (value) setInitialFetchDoneForValue(value);
      } else if (value && value !== fetchedFor) {
        void fetchProjects();
        setInitialFetchDoneForValue(value);
      } else if (integrationChanged) {
        void fetchProjects();
      }
    }
    lastContext.current = { integrationId, search };
  }, [integrationId, search, open, value, initialFetchDoneForValue, projects.length, fetchProjects]);

  useEffect(() => {
    if (!value || projects.length === 0 || reportedValue.current === value) return;
    const match = projects.find((project) => project.id === value);
    if (!match) return;
    reportedValue.current = value;
    onNameFoundRef.current(value, match.name);
  }, [value, projects]);

  const retry = useCallback(() => void fetchProjects(true), [fetchProjects]);
  return { projects, loading, settled: !loading && answeredFor === contextKey, error, retry };
}
