/**
 * `taskService`: the two reads of the task history and the mapping of the wire records.
 *
 * Unlike a read that hides its failure behind an empty page, `getTaskHistory` rejects when the
 * request fails or the answer cannot be read, so the view can tell an outage from "No tasks yet".
 */
import { TASKS_FACETS_PATH, TASKS_LIST_PATH } from '@quorvane/api-contracts';
import { apiClient } from '../api/client';
import { isRecord } from '../utils/isRecord';
import { readableText } from '../utils/readableText';
import { describeFailure } from './failureText';

export type TaskStatus = 'pending' | 'success' | 'failed';

export interface Task {
  id: string;
  title: string;
  /** The tool's wire type (`CLICKUP`), or "unknown". */
  platform: string;
  timestamp: Date;
  status: TaskStatus;
  description: string | null;
  projectName: string | null;
  externalUrl: string | null;
  integrationTaskUrl: string | null;
  source: string | null;
}

interface TaskListParams {
  limit?: number;
  cursor?: string;
  q?: string;
  source?: string;
  integrationType?: string;
  since?: string;
}

interface TaskListResult {
  tasks: Task[];
  nextCursor: string | null;
  /** Rows of the answer that were not task records and are left out. */
  skipped: number;
}

export interface TaskFacets {
  /** The surfaces (`TaskSource` values) with at least one task. */
  sources: Array<{ value: string; count: number }>;
  integrationTypes: Array<{ value: string; count: number }>;
}

const DEFAULT_PAGE_SIZE = 50;
export const UNREADABLE_HISTORY = 'The task history could not be read.';

export function mapTaskStatus(status: unknown): TaskStatus {
  if (typeof status !== 'string' || status === '') return 'success';
  const lower = status.toLowerCase();
  if (lower === 'pending' || lower === 'queued') return 'pending';
  if (lower === 'failed' || lower === 'error') return 'failed';
  return 'success';
}

function text(value: unknown): string | null {
  return typeof value === 'string' ? value : null;
}

function dateOf(value: unknown): Date | null {
  if (typeof value !== 'string' && typeof value !== 'number') return null;
  const date = new Date(value);
  return Number.isNaN(date.getTime()) ? null : date;
}

/** One wire task as a row; null for a value that is no task record (no text id). */
/** A row shows one line of each; these keep a huge field from freezing the list. */
export const TITLE_LIMIT = 500;
export const DESCRIPTION_LIMIT = 2_000;

function readable(value: string | null, limit: number): string | null {
  return value === null ? null : readableText(value, limit);
}

export function mapApiTask(wire: unknown, now: Date = new Date()): Task | null {
  if (!isRecord(wire) || typeof wire.id !== 'string' || wire.id === '') return null;
  return {
    id: wire.id,
    title: readable(text(wire.title), TITLE_LIMIT) ?? '',
    platform: text(wire.integrationType) || text(wire.platform) || 'unknown',
    timestamp: dateOf(wire.createdAt) ?? dateOf(wire.timestamp) ?? now,
    status: mapTaskStatus(wire.status),
    description: readable(text(wire.description), DESCRIPTION_LIMIT),
    projectName: text(wire.projectName),
    externalUrl: text(wire.externalUrl),
    integrationTaskUrl: text(wire.integrationTaskUrl),
    source: text(wire.source),
  };
}

function historyQuery(params: TaskListParams): string {
  const query = new URLSearchParams();
  query.set('limit', String(params.limit ?? DEFAULT_PAGE_SIZE));
  if (params.cursor !== undefined) query.set('cursor', params.cursor);
  const q = params.q?.trim();
  if (q) query.set('q', q);
  if (params.source !== undefined) query.set('source', params.source);
  if (params.integrationType !== undefined) query.set('integrationType', params.integrationType);
  if (params.since !== undefined) query.set('since', params.since);
  return query.toString();
}

/** One page of the history, newest first as the backend orders it. Rejects on any failure. */
export async function getTaskHistory(params: TaskListParams = {}, signal?: AbortSignal): Promise<TaskListResult> {
  const { data: body } = await apiClient.get<unknown>(
    `${TASKS_LIST_PATH}?${historyQuery(params)}`,
    signal ? { signal } : {},
  );
  if (!isRecord(body)) throw new Error(UNREADABLE_HISTORY);
  const rows = body.data ?? [];
  if (!Array.isArray(rows)) throw new Error(UNREADABLE_HISTORY);
  const now = new Date();
  const tasks = rows.map((row) => mapApiTask(row, now)).filter((task): task is Task => task !== null);
  const nextCursor = typeof body.nextCursor === 'string' && body.nextCursor !== '' ? body.nextCursor : null;
  return { tasks, nextCursor, skipped: rows.length - tasks.length };
}

function facetList(value: unknown): Array<{ value: string; count: number }> {
  if (!Array.isArray(value)) return [];
  return value.flatMap((entry) =>
    isRecord(entry) && typeof entry.value === 'string' && entry.value !== ''
      ? [{ value: entry.value, count: typeof entry.count === 'number' ? entry.count : 0 }]
      : [],
  );
}

/** The surfaces and tools the user has tasks from; null on any failure (the bar then shows all). */
export async function getTaskFacets(): Promise<TaskFacets | null> {
  try {
    const { data: body } = await apiClient.get<unknown>(TASKS_FACETS_PATH);
    const data = isRecord(body) ? body.data : undefined;
    if (!isRecord(data)) return null;
    return { sources: facetList(data.sources), integrationTypes: facetList(data.integrationTypes) };
  } catch (error) {
    console.warn('Error fetching task facets:', describeFailure(error));
    return null;
  }
}
