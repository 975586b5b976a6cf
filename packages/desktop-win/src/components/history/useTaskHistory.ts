/**
 * The history view's state: the search (applied 300 ms after the last keystroke), the surface
 * filter, the first page and the pages added by "Load more", and the facets.
 *
 * Only the newest load from scratch may set the list: an older search answered late is dropped.
 * A "Load more" answer is appended only to the list it was asked for. A failed load is an error
 * with a retry, never an empty history. Answers that arrive after the session ended are ignored.
 */
import type { SurfaceFilterValue } from '@quorvane/shared-ui';
import { useCallback, useEffect, useRef, useState } from 'react';
import { describeFailure } from '../../services/failureText';
import { getTaskFacets, getTaskHistory, type Task, type TaskFacets } from '../../services/taskService';
import { currentSession } from '../../services/tokenStore';
import { formatErrorForUser } from '../../utils/errors';

export const SEARCH_DEBOUNCE_MS = 300;

function failureText(error: unknown): string {
  console.error('Error fetching task history:', describeFailure(error));
  return formatErrorForUser(error, 'fetch');
}

/** The list so far plus `more`, without repeating a task the backend sent twice. */
function appendNew(tasks: Task[], more: Task[]): Task[] {
  const seen = new Set(tasks.map((task) => task.id));
  return [...tasks, ...more.filter((task) => !seen.has(task.id) && seen.add(task.id))];
}

export function useTaskHistory() {
  const [tasks, setTasks] = useState<Task[]>([]);
  const [nextCursor, setNextCursor] = useState<string | null>(null);
  const [loading, setLoading] = useState(true);
  const [loadingMore, setLoadingMore] = useState(false);
  const [error, setError] = useState<string | null>(null);
  const [moreError, setMoreError] = useState<string | null>(null);
  const [skipped, setSkipped] = useState(0);
  /** Whether the shown list is narrowed by a search or a surface. */
  const [filtered, setFiltered] = useState(false);
  const [q, setQ] = useState('');
  const [debouncedQ, setDebouncedQ] = useState('');
  const [filter, setFilter] = useState<SurfaceFilterValue>('all');
  const [facets, setFacets] = useState<TaskFacets | null>(null);
  const [attempt, setAttempt] = useState(0);
  /** Which load from scratch the shown list belongs to. */
  const generation = useRef(0);
  const loadingMoreRef = useRef(false);

  useEffect(() => {
    const session = currentSession();
    void getTaskFacets().then((answer) => {
      if (currentSession() === session) setFacets(answer);
    });
  }, []);

  useEffect(() => {
    const timer = setTimeout(() => setDebouncedQ(q), SEARCH_DEBOUNCE_MS);
    return () => clearTimeout(timer);
  }, [q]);

  const source = filter === 'all' ? undefined : filter;
  const search = debouncedQ.trim();

  useEffect(() => {
    const current = ++generation.current;
    const session = currentSession();
    const stillWanted = () => current === generation.current && currentSession() === session;
    setLoading(true);
    setLoadingMore(false);
    loadingMoreRef.current = false;
    setError(null);
    setMoreError(null);
    getTaskHistory({ ...(search ? { q: search } : {}), ...(source ? { source } : {}) }).then(
      (page) => {
        if (!stillWanted()) return;
        setTasks(page.tasks);
        setNextCursor(page.nextCursor);
        setSkipped(page.skipped);
        setFiltered(search !== '' || source !== undefined);
        setLoading(false);
      },
      (failure: unknown) => {
        if (!stillWanted()) return;
        setTasks([]);
        setNextCursor(null);
        setSkipped(0);
        setError(failureText(failure));
        setLoading(false);
      },
    );
  }, [search, source, attempt]);

  const loadMore = useCallback(() => {
    if (loadingMoreRef.current || nextCursor === null) return;
    loadingMoreRef.current = true;
    const current = generation.current;
    const session = currentSession();
    const stillWanted = () => current === generation.current && currentSession() === session;
    setLoadingMore(true);
    setMoreError(null);
    getTaskHistory({ ...(search ? { q: search } : {}), ...(source ? { source } : {}), cursor: nextCursor }).then(
      (page) => {
        if (!stillWanted()) return;
        setTasks((shown) => appendNew(shown, page.tasks));
        setNextCursor(page.nextCursor);
        setSkipped((count) => count + page.skipped);
      },
      (failure: unknown) => {
        if (stillWanted()) setMoreError(failureText(failure));
      },
    ).finally(() => {
      if (!stillWanted()) return;
      loadingMoreRef.current = false;
      setLoadingMore(false);
    });
  }, [nextCursor, search, source]);

  const retry = useCallback(() => setAttempt((count) => count + 1), []);

  return {
    tasks,
    nextCursor,
    loading,
    loadingMore,
    error,
    moreError,
    skipped,
    q,
    setQ,
    filtered,
    filter,
    setFilter,
    availableSources: facets ? facets.sources.map((facet) => facet.value) : undefined,
    loadMore,
    retry,
  };
}
