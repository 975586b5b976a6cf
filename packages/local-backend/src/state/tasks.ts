/** Created tasks, with the history's search, surface filter, cursor paging and facets. */
import type { IntegrationType, Task, TaskSource } from '../contracts.js';

export interface TaskRecord extends Task {
  userId: string;
  integrationType: IntegrationType | null;
  source: TaskSource;
  status: 'pending' | 'success' | 'failed';
  /** Every member the client sent, tool fields included, as the tool would receive them. */
  fields: Record<string, unknown>;
}

export interface TaskQuery {
  cursor?: string | undefined;
  limit: number;
  source?: TaskSource | undefined;
  integrationType?: string | undefined;
  q?: string | undefined;
  since?: string | undefined;
  sort: 'asc' | 'desc';
}

export interface Facet<T> {
  value: T;
  count: number;
}

/** Cursors are opaque to clients; here they carry the offset of the next page. */
export function encodeCursor(offset: number): string {
  return Buffer.from(`offset:${offset}`).toString('base64url');
}

export function decodeCursor(cursor: string): number | undefined {
  const match = /^offset:(\d+)$/.exec(Buffer.from(cursor, 'base64url').toString('utf8'));
  return match ? Number(match[1]) : undefined;
}

function matchesText(task: TaskRecord, q: string): boolean {
  const needle = q.toLowerCase();
  return [task.title, task.description, task.projectName].some((text) => text?.toLowerCase().includes(needle));
}

export class Tasks {
  private readonly records: TaskRecord[] = [];

  snapshot(): TaskRecord[] {
    return [...this.records];
  }

  restore(records: TaskRecord[]): void {
    this.records.push(...records);
  }

  add(task: TaskRecord): void {
    this.records.push(task);
  }

  /** A number for the next task's link in its tool, unique within this backend. */
  nextNumber(): number {
    return this.records.length + 1;
  }

  /** One page; `undefined` when the cursor is not one this backend issued. */
  list(userId: string, query: TaskQuery): { tasks: TaskRecord[]; nextCursor: string | null } | undefined {
    const offset = query.cursor === undefined ? 0 : decodeCursor(query.cursor);
    if (offset === undefined) return undefined;
    const since = query.since === undefined ? undefined : Date.parse(query.since);
    const q = query.q?.trim();
    const type = query.integrationType?.trim().toUpperCase();
    const matching = this.records
      .filter((task) => task.userId === userId)
      .filter((task) => query.source === undefined || task.source === query.source)
      .filter((task) => !type || task.integrationType === type)
      .filter((task) => !q || matchesText(task, q))
      .filter((task) => since === undefined || Number.isNaN(since) || Date.parse(task.createdAt) >= since)
      // Stable order: creation time, then insertion order for tasks created in the same millisecond.
      .map((task, index) => ({ task, index }))
      .sort((a, b) => Date.parse(a.task.createdAt) - Date.parse(b.task.createdAt) || a.index - b.index)
      .map(({ task }) => task);
    if (query.sort === 'desc') matching.reverse();
    const page = matching.slice(offset, offset + query.limit);
    const next = offset + page.length;
    return { tasks: page, nextCursor: next < matching.length ? encodeCursor(next) : null };
  }

  facets(userId: string): { sources: Facet<TaskSource>[]; integrationTypes: Facet<string>[] } {
    const sources = new Map<TaskSource, number>();
    const types = new Map<string, number>();
    for (const task of this.records) {
      if (task.userId !== userId) continue;
      sources.set(task.source, (sources.get(task.source) ?? 0) + 1);
      if (task.integrationType) types.set(task.integrationType, (types.get(task.integrationType) ?? 0) + 1);
    }
    const list = <T>(counts: Map<T, number>) => [...counts].map(([value, count]) => ({ value, count }));
    return { sources: list(sources), integrationTypes: list(types) };
  }
}
