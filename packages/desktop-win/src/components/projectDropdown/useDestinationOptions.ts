/**
 * The containers a destination picker offers: fetched when the picker is first shown, for each new
 * search text, when it opens with an empty list, and when its value changes to a destination it has
 * not fetched for. Only the newest request's answer is applied; an older one is aborted.
 */
import { useCallback, useEffect, useLayoutEffect, useRef, useState } from 'react';
import { fetchIntegrationProjects, type ContainerRecord } from '../../services/fetchIntegrationProjects';
import { toolKeyOf } from '../../services/toolKey';
import { fetchErrorText, isCancelled } from './fetchErrorText';

export interface DestinationOptionsInput {
  integrationId: string | null;
  integrationName: string | undefined;
  value: string | null;
  open: boolean;
  /** The search text in effect (already debounced). */
  search: string;
  /** Tells the owner the name of `value` once the fetched list holds it. */
  onNameFound: (id: string, name: string) => void;
}

export interface DestinationOptions {
  projects: ContainerRecord[];
  loading: boolean;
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
  const inFlight = useRef<AbortController | null>(null);
  const lastContext = useRef<{ integrationId: string | null; search: string } | null>(null);
  const reportedValue = useRef<string | null>(null);
  const onNameFoundRef = useRef(onNameFound);
  useLayoutEffect(() => {
    onNameFoundRef.current = onNameFound;
  });

  const toolKey = toolKeyOf(integrationName) ?? undefined;

  const fetchProjects = useCallback(async () => {
    if (!integrationId) return;
    setLoading(true);
    setError(null);
    inFlight.current?.abort();
    const controller = new AbortController();
    inFlight.current = controller;
    try {
      const list = await fetchIntegrationProjects({
        integrationId,
        ...(toolKey ? { integrationName: toolKey } : {}),
        search,
        signal: controller.signal,
      });
      if (controller.signal.aborted) return;
      setProjects(list.projects);
    } catch (failure) {
      if (controller.signal.aborted || isCancelled(failure)) return;
      setError(fetchErrorText(failure));
    } finally {
      if (inFlight.current === controller) {
        inFlight.current = null;
        setLoading(false);
      }
    }
  }, [integrationId, toolKey, search]);

  // Leaving aborts the request in flight, so no answer lands after the picker (or the session) is gone.
  useEffect(() => () => inFlight.current?.abort(), []);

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

  const retry = useCallback(() => void fetchProjects(), [fetchProjects]);
  return { projects, loading, error, retry };
}
