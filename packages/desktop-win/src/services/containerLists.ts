/**
 * One list of a tool's containers per session, tool and search text, shared by every picker that
 * shows it: the flow's picker and the review's picker ask the backend once between them.
 *
 * A picker holds the list it shows; a list is kept while someone holds it and dropped when the last
 * one lets go, so a picker shown anew later asks again. A failed request is never kept. A request
 * that every picker waiting for it has given up on is aborted. Lists of a session that has ended
 * (a sign-out, another sign-in) are dropped, and their requests aborted, at the next use.
 */
import { fetchIntegrationProjects, type ContainerRecord } from './fetchIntegrationProjects';
import { currentSession } from './tokenStore';

interface ContainerQuery {
  /** The tool's state id. */
  integrationId: string;
  /** The tool's key; preferred over the id, which need not name the tool. */
  toolKey?: string;
  search: string;
}

interface Entry {
  session: number;
  controller: AbortController;
  list: Promise<ContainerRecord[]>;
  settled: boolean;
  /** Callers waiting for the answer. */
  waiting: number;
}

const entries = new Map<string, Entry>();
/** How many pickers hold each list, whether or not it is loaded yet. */
const holds = new Map<string, number>();

function listKey(session: number, query: ContainerQuery): string {
  return JSON.stringify([session, query.toolKey ?? query.integrationId, query.search]);
}

/** The key of `query` in the session now, after dropping what ended sessions left. */
function keyNow(query: ContainerQuery): { key: string; session: number } {
  const session = currentSession();
  for (const [key, entry] of entries) {
    if (entry.session === session) continue;
    entry.controller.abort();
    entries.delete(key);
  }
  for (const key of holds.keys()) {
    if (!key.startsWith(`[${session},`)) holds.delete(key);
  }
  return { key: listKey(session, query), session };
}

function drop(key: string, entry: Entry): void {
  if (entries.get(key) === entry) entries.delete(key);
}

function givenUp(): Error {
  const error = new Error('The containers request was given up');
  error.name = 'AbortError';
  return error;
}

function start(key: string, session: number, query: ContainerQuery): Entry {
  const controller = new AbortController();
  const entry: Entry = { session, controller, list: Promise.resolve([]), settled: false, waiting: 0 };
  entry.list = fetchIntegrationProjects({
    integrationId: query.integrationId,
    ...(query.toolKey ? { integrationName: query.toolKey } : {}),
    search: query.search,
    signal: controller.signal,
  }).then(
    (answer) => {
      entry.settled = true;
      if (!holds.get(key)) drop(key, entry);
      return answer.projects;
    },
    (failure: unknown) => {
      entry.settled = true;
      drop(key, entry);
      throw failure;
    },
  );
  // Nobody may be waiting any more when it fails; each waiter gets the failure on its own.
  entry.list.catch(() => undefined);
  entries.set(key, entry);
  return entry;
}

/** Keeps the list of `query` while held; the returned function lets go. */
export function holdContainerList(query: ContainerQuery): () => void {
  const { key } = keyNow(query);
  holds.set(key, (holds.get(key) ?? 0) + 1);
  let held = true;
  return () => {
    if (!held) return;
    held = false;
    const left = (holds.get(key) ?? 1) - 1;
    if (left > 0) {
      holds.set(key, left);
      return;
    }
    holds.delete(key);
    const entry = entries.get(key);
    if (entry?.settled) drop(key, entry);
  };
}

/**
 * The containers of `query`: the list already kept or asked for, else a new request. `fresh` asks
 * again whatever is kept (a retry). An aborted `signal` rejects with an `AbortError` at once; the
 * request itself stops only when nobody else waits for it. Failures reject with the request's own
 * error, as `fetchIntegrationProjects` does.
 */
export function loadContainerList(
  query: ContainerQuery,
  { signal, fresh = false }: { signal?: AbortSignal; fresh?: boolean } = {},
): Promise<ContainerRecord[]> {
  if (signal?.aborted) return Promise.reject(givenUp());
  const { key, session } = keyNow(query);
  const kept = entries.get(key);
  const entry = kept && !fresh ? kept : start(key, session, query);
  entry.waiting += 1;
  return new Promise<ContainerRecord[]>((resolve, reject) => {
    let waiting = true;
    const leave = () => {
      if (!waiting) return false;
      waiting = false;
      entry.waiting -= 1;
      signal?.removeEventListener('abort', giveUp);
      return true;
    };
    const giveUp = () => {
      if (!leave()) return;
      reject(givenUp());
      if (entry.waiting === 0 && !entry.settled) {
        entry.controller.abort();
        drop(key, entry);
      }
    };
    signal?.addEventListener('abort', giveUp, { once: true });
    entry.list.then(
      (list) => {
        if (leave()) resolve(list);
      },
      (failure: unknown) => {
        // eslint-disable-next-line @typescript-eslint/prefer-promise-reject-errors -- the request's own error, unchanged
        if (leave()) reject(failure);
      },
    );
  });
}
