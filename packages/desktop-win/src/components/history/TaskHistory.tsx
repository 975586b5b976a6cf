/**
 * `TaskHistory`: the tasks the user created from any surface, newest first, with a search, a
 * filter by surface and cursor paging.
 *
 * A failed row has no retry here: a history row carries no parse to send again, and marking it
 * sent without a request would be false.
 */
import { SurfaceFilterBar } from '@quorvane/shared-ui';
import { ArrowLeft, Search, X } from 'lucide-react';
import { noDrag } from '../dragRegion';
import { Spinner } from '../Spinner';
import { TaskItem } from './TaskItem';
import { useTaskHistory } from './useTaskHistory';
import { uniqueKeys } from '../../utils/uniqueKeys';

const PILL_CLASSES = {
  pillBase: 'rounded-full border px-3 py-1 text-[11px] font-bold transition-colors',
  pillActive: 'border-indigo-400 bg-indigo-500 text-white',
  pillInactive: 'border-white/10 bg-card text-muted-foreground hover:text-white',
};

export function TaskHistory({ onBack }: { onBack: () => void }) {
  const history = useTaskHistory();
  const { tasks, loading, error, q, setQ, filter, filtered } = history;
  const taskKeys = uniqueKeys(tasks, (task) => task.id);

  let body;
  if (loading) {
    body = (
      <p role="status" className="m-0 flex items-center justify-center gap-2 py-8 text-sm text-muted-foreground">
        <Spinner className="h-4 w-4 border-indigo-300" />
        Loading tasks...
      </p>
    );
  } else if (error) {
    body = (
      <div role="alert" className="flex flex-col items-center gap-2 py-8 text-center text-sm text-red-300">
        <p className="m-0">Could not load your tasks. {error}</p>
        <button type="button" onClick={history.retry} className="qv-btn-secondary rounded-xl px-4 py-1.5 text-sm">
          Retry
        </button>
      </div>
    );
  } else if (tasks.length > 0) {
    body = (
      <div {...noDrag} className="max-h-[28rem] overflow-y-auto">
        <ul aria-label="Tasks" className="m-0 list-none p-0">
          {tasks.map((task, index) => (
            <TaskItem key={taskKeys[index]} task={task} />
          ))}
        </ul>
        {history.nextCursor !== null && (
          <div className="flex flex-col items-center gap-1 py-3">
            {history.moreError && (
              <p role="alert" className="m-0 text-xs text-red-300">
                Could not load more tasks. {history.moreError}
              </p>
            )}
            <button
              type="button"
              onClick={history.loadMore}
              disabled={history.loadingMore}
              className="qv-btn-secondary rounded-xl px-4 py-1.5 text-sm disabled:opacity-60"
            >
              {history.loadingMore ? 'Loading...' : 'Load more'}
            </button>
          </div>
        )}
      </div>
    );
  } else {
    body = (
      <p className="m-0 py-8 text-center text-sm text-muted-foreground">
        {filtered ? 'No matches. Try a different search or filter.' : 'No tasks yet'}
      </p>
    );
  }

  return (
    <section aria-label="Task History" className="flex w-full flex-col gap-3">
      <div className="flex items-center gap-2">
        <button
          {...noDrag}
          type="button"
          aria-label="Go back"
          onClick={onBack}
          className="rounded-lg p-1.5 text-foreground/90 hover:bg-white/10 hover:text-white"
        >
          <ArrowLeft size={18} aria-hidden="true" />
        </button>
        <h2 className="m-0 text-base font-semibold text-white">Task History</h2>
      </div>
      <div {...noDrag} className="relative">
        <Search
          size={14}
          aria-hidden="true"
          className="absolute top-1/2 left-3 -translate-y-1/2 text-muted-foreground"
        />
        <input
          type="search"
          aria-label="Search captures"
          value={q}
          placeholder="Search captures..."
          onChange={(event) => setQ(event.target.value)}
          className="qv-input w-full rounded-xl py-2 pr-9 pl-8 text-sm"
        />
        {q !== '' && (
          <button
            type="button"
            aria-label="Clear search"
            onClick={() => setQ('')}
            className="absolute top-1/2 right-2 -translate-y-1/2 rounded-md p-1 text-muted-foreground hover:text-white"
          >
            <X size={14} aria-hidden="true" />
          </button>
        )}
      </div>
      <div {...noDrag} role="group" aria-label="Filter by surface" aria-busy={history.facetsLoading}>
        <SurfaceFilterBar
          value={filter}
          onChange={history.setFilter}
          availableSources={history.availableSources}
          allLabel="All"
          classes={PILL_CLASSES}
        />
      </div>
      {history.skipped > 0 && !loading && !error && (
        <p role="note" className="m-0 text-xs text-muted-foreground">
          {history.skipped === 1 ? '1 entry' : `${history.skipped} entries`} could not be read and{' '}
          {history.skipped === 1 ? 'is' : 'are'} not shown.
        </p>
      )}
      {body}
    </section>
  );
}
