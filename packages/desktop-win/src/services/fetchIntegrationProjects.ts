/**
 * The containers of a connected task tool (projects, lists, boards, teams, pages) into which a task
 * can be created, optionally narrowed by a search text. The backend answers one complete list in
 * one of several shapes; this reads them all into `{ id, name }` records, in the answer's order.
 */
import { apiClient } from '../api/client';
import { isRecord } from '../utils/isRecord';
import { describeFailure } from './failureText';
import { toolKeyOf } from './toolKey';

export interface ContainerRecord {
  id: string;
  name: string;
}

interface ContainerList {
  projects: ContainerRecord[];
  /** The backend sends one complete list: never more pages. */
  hasMore: false;
  recentProjects: ContainerRecord[];
  nextPageToken: null;
}

interface FetchProjectsOptions {
  /** The tool's state id. */
  integrationId: string;
  /** The tool's key or type; preferred over the id, which need not name the tool. */
  integrationName?: string;
  search?: string;
  signal?: AbortSignal;
}

/** `/api/<key>/containers` for a registry tool; throws for any other name. */
export function getProjectsEndpoint(name: string): string {
  const key = toolKeyOf(name);
  if (key === null) throw new Error(`Integration "${name.trim().toLowerCase()}" is not currently supported`);
  return `/api/${key}/containers`;
}

function idText(value: unknown): string | undefined {
  if (typeof value === 'string') return value;
  return typeof value === 'number' && Number.isFinite(value) ? String(value) : undefined;
}

function toContainer(element: unknown): ContainerRecord {
  const e = isRecord(element) ? element : {};
  const name = typeof e.name === 'string' ? e.name : typeof e.title === 'string' ? e.title : '';
  return { id: idText(e.id) ?? idText(e.gid) ?? idText(e.databaseId) ?? '', name };
}

/** The list in an answer: in `data` or at the top level, under `containers`, `projects` or bare. */
export function readContainers(body: unknown): ContainerRecord[] {
  const payload = isRecord(body) && body.data !== undefined ? body.data : body;
  const list = isRecord(payload) ? (payload.containers ?? payload.projects ?? payload) : payload;
  if (!Array.isArray(list)) throw new Error('The containers answer holds no list');
  return list.map(toContainer);
}

/**
 * Rejects with the request's own error, unchanged, so the error mapping still sees its status and
 * code; a cancelled request rejects unlogged.
 */
export async function fetchIntegrationProjects({
  integrationId,
  integrationName,
  search = '',
  signal,
}: FetchProjectsOptions): Promise<ContainerList> {
  try {
    const endpoint = getProjectsEndpoint(integrationName ?? integrationId);
    const query = search === '' ? '' : `?${new URLSearchParams({ search }).toString()}`;
    const response = await apiClient.get<unknown>(`${endpoint}${query}`, signal ? { signal } : {});
    return { projects: readContainers(response.data), hasMore: false, recentProjects: [], nextPageToken: null };
  } catch (error) {
    if (!signal?.aborted) console.error('Error fetching integration projects:', describeFailure(error));
    throw error;
  }
}
