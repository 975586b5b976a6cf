/**
 * The history view's state: the search (applied 300 ms after the last keystroke), the surface
 * filter, the first page and the pages added by "Load more", and the facets.
 *
 * Only the newest load from scratch may set the list: an older search is aborted, and its answer
 * dropped. A "Load more" answer is appended only to the list it was asked for, and a newer load
 * from scratch aborts it. A failed load is an error with a retry, never an empty history. Answers
 * that arrive after the session ended are ignored.
 */
import type { SurfaceFilterValue } from '@quorvane/shared-ui';
import { useCallback, useEffect, useState } from 'react';
import { describeFailure } from '../../services/failureText';
import { getTaskFacets, getTaskHistory, type Task, type TaskFacets } from '../../services/taskService';
import { SEARCH_DELAY_MS } from '../../config/search';
import { formatErrorForUser } from '../../utils/errors';
import { useLatestLoad } from '../../hooks/useLatestLoad';
import type { Load } from '../../lib/latestLoad';

/** The list on screen and the load from scratch it came from. */
interface Shown {
  /** The search, surface and attempt it was loaded for. */
  key: string;
  load: Load;
  tasks: Task[];
  nextCursor: string | null;
  /** Rows left out because they could not be read. */
  skipped: number;
  /** Narrowed by a search or a surface. */
  filtered: boolean;
  error: string | null;
}

interface MoreState {
  key: string;
  loading: boolean;
  error: string | null;
}

function failureText(error: unknown): string {
  console.error('Error fetching task history:', describeFailure(error));
  return formatErrorForUser(error, 'fetch');
}

/** The list so far plus `more`, without repeating a task the backend sent twice. */
function appendNew(tasks: Task[], more: Task[]): Task[] {
  const seen = new Set(tasks.map((task) => task.id));
  return [...tasks, ...more.filter((task) => !seen.has(task.id) && seen.add(task.id))];
}

const NO_SOURCES: readonly string[] = [];

export function useTaskHistory() {
  const [q, setQ] = useState('');
  const [debouncedQ, setDebouncedQ] = useState('');
  const [filter, setFilter] = useState<SurfaceFilterValue>('all');
  // Not yet answered (undefined) differs from answered with none (null): see `availableSources`.
  const [facets, setFacets] = useState<TaskFacets | null | undefined>(undefined);
  const [attempt, setAttempt] = useState(0);
  const [shown, setShown] = useState<Shown | null>(null);
  const [more, setMore] = useState<MoreState | null>(null);
  const listLoads = useLatestLoad();
  const facetLoads = useLatestLoad();

  useEffect(() => {
    const load = facetLoads.begin();
    void getTaskFacets().then((answer) => {
      if (load.current()) setFacets(answer);
    });
  }, [facetLoads]);

  useEffect(() => {
    const timer = setTimeout(() => setDebouncedQ(q), SEARCH_DELAY_MS);
    return () => clearTimeout(timer);
  }, [q]);

  const source = filter === 'all' ? undefined : filter;
  const search = debouncedQ.trim();
  const key = JSON.stringify([search, source ?? null, attempt]);

  useEffect(() => {
    const load = listLoads.begin();
    const filtered = search !== '' || source !== undefined;
    getTaskHistory({ ...(search ? { q: search } : {}), ...(source ? { source } : {}) }, load.signal).then(
      (page) => {
        if (load.current()) setShown({ key, load, ...page, filtered, error: null });
      },
      (failure: unknown) => {
        if (load.current()) {
          setShown({ key, load, tasks: [], nextCursor: null, skipped: 0, filtered, error: failureText(failure) });
        }
      },
    );
  }, [listLoads, key, search, source]);

  // A list loaded for other inputs is hidden behind the spinner until its own answer comes.
  const current = shown?.key === key ? shown : null;
  const loadingMore = current !== null && more?.key === key && more.loading;

  const loadMore = useCallback(() => {
    const nextCursor = current?.nextCursor;
    if (!current || !nextCursor || loadingMore) return;
    // More of the list on screen: it counts, and aborts, with the load that list came from.
    const { load } = current;
    const listKey = current.key;
    setMore({ key: listKey, loading: true, error: null });
    const params = { ...(search ? { q: search } : {}), ...(source ? { source } : {}), cursor: nextCursor };
    getTaskHistory(params, load.signal).then(
      (page) => {
        if (!load.current()) return;
        setShown((list) =>
          list?.load === load
            ? {
                ...list,
                tasks: appendNew(list.tasks, page.tasks),
                nextCursor: page.nextCursor,
                skipped: list.skipped + page.skipped,
              }
            : list,
        );
        setMore({ key: listKey, loading: false, error: null });
      },
      (failure: unknown) => {
        if (load.current()) setMore({ key: listKey, loading: false, error: failureText(failure) });
      },
    );
  }, [current, loadingMore, search, source]);

  const retry = useCallback(() => setAttempt((count) => count + 1), []);

  return {
    tasks: current?.tasks ?? [],
    nextCursor: current?.nextCursor ?? null,
    loading: current === null,
    loadingMore,
    error: current?.error ?? null,
    moreError: current !== null && more?.key === key ? more.error : null,
    skipped: current?.skipped ?? 0,
    filtered: current?.filtered ?? false,
    q,
    setQ,
    filter,
    setFilter,
    /** Until the facets answer, no surface pill: a pill that vanishes when they come was never true. */
    facetsLoading: facets === undefined,
    /** The facets' surfaces; none at all while they load; every surface when there are no facets. */
    availableSources:
      facets === undefined ? NO_SOURCES : facets ? facets.sources.map((facet) => facet.value) : undefined,
    loadMore,
    retry,
  };
}
