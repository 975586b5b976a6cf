/**
 * Sending a reviewed task: the create request built from the held parse, the text shown when it
 * fails, and the desktop notice after it succeeded.
 */
import { CREATE_INTEGRATION_TASK_PATH } from '@quorvane/api-contracts';
import { isPermissionGranted, requestPermission, sendNotification } from '@quorvane/shell-api';
import { isApiError } from '../api/apiError';
import { apiClient } from '../api/client';
import { REFRESH_ENDPOINT } from '../api/tokenRefresh';
import { formatErrorForUser, mapError } from '../utils/errors';
import { isRecord } from '../utils/isRecord';

/** The parse the backend made of a recording: field name to any JSON value. */
export type ParsedTask = Record<string, unknown>;

/** `refused`: the backend said no, nothing was created. `unknown`: no answer, it may have been. */
export type SendResult = { outcome: 'created' } | { outcome: 'refused' | 'unknown'; error: string };

/** The tool may be slow to create a task, but a send must end so the user can check and decide. */
const CREATE_TIMEOUT_MS = 30_000;

export const DUPLICATE_WARNING =
  'Could not confirm whether the task was created. Check your tool before retrying so you do not create a duplicate.';
export const INTEGRATION_EXPIRED = 'Your integration session expired. Reconnect from the Integrations tab.';
export const SESSION_NOT_RENEWED =
  'The task was not created: your Quorvane session needed renewing and Quorvane could not be reached. Check your connection and try again.';

/** A subtask as sent: a text itself, else a record's non-empty `title`, else the empty text. */
export function subtaskText(element: unknown): string {
  if (typeof element === 'string') return element;
  if (isRecord(element) && typeof element.title === 'string') return element.title;
  return '';
}

/**
 * The create request: the tool's key and the destination, then every field of the parse in its
 * order and unchanged (a parse field of the same name wins), then the subtasks as texts when the
 * parse holds a list of them.
 */
export function buildCreateRequest(integrationKey: string, containerId: string, parse: ParsedTask): ParsedTask {
  // Built from entries so a field named `__proto__` stays a field and never becomes a prototype.
  const entries = new Map<string, unknown>([
    ['integrationType', integrationKey],
    ['containerId', containerId],
  ]);
  for (const [field, value] of Object.entries(parse)) {
    if (field !== 'subtasks') entries.set(field, value);
  }
  if (Array.isArray(parse.subtasks)) entries.set('subtasks', parse.subtasks.map(subtaskText));
  return Object.fromEntries(entries);
}

/** Posts the request; the created task's link (any non-empty text the backend sent) or null. */
export async function createIntegrationTask(
  request: ParsedTask,
  { timeoutMs = CREATE_TIMEOUT_MS }: { timeoutMs?: number } = {},
): Promise<{ url: string | null }> {
  const { data: body } = await apiClient.post<unknown>(CREATE_INTEGRATION_TASK_PATH, request, { timeout: timeoutMs });
  const result = isRecord(body) && isRecord(body.data) ? body.data : body;
  const url = isRecord(result) ? result.url : undefined;
  return { url: typeof url === 'string' && url !== '' ? url : null };
}

/**
 * Whether a failed create may still have made the task: the request went out and no answer said
 * no. A lost or late answer, and a server error (the tool may have made the task before the backend
 * or a gateway on the way failed), may; a 4xx answer, or a failure before anything was sent, may not.
 * Read from the request itself, never from `navigator.onLine`, which says nothing about this one.
 */
function mayHaveCreated(error: unknown): boolean {
  // A failed renewal follows a create answered 401: that create made nothing.
  if (!isApiError(error) || error.code === 'ERR_CANCELED' || error.path === REFRESH_ENDPOINT) return false;
  const status = error.status;
  return status === undefined || status >= 500;
}

/** What a failed send tells the user, and whether the task may exist anyway. */
export function sendFailure(error: unknown): Exclude<SendResult, { outcome: 'created' }> {
  // The create was answered 401, so nothing was made; only the renewal after it went unanswered.
  if (isApiError(error) && error.path === REFRESH_ENDPOINT && error.status === undefined) {
    return { outcome: 'refused', error: SESSION_NOT_RENEWED };
  }
  if (mayHaveCreated(error)) return { outcome: 'unknown', error: DUPLICATE_WARNING };
  const mapped = mapError(error, 'task');
  switch (mapped.code) {
    case 'RATE_LIMITED':
      return { outcome: 'refused', error: mapped.userMessage };
    case 'INTEGRATION_DISCONNECTED':
    case 'UNAUTHORIZED':
      return { outcome: 'refused', error: INTEGRATION_EXPIRED };
    default:
      return { outcome: 'refused', error: formatErrorForUser(error, 'task') };
  }
}

const BODY_LIMIT = 80;

/** The sent title, cut to 80 UTF-16 code units with "..." when longer. */
export function notificationBody(title: string): string {
  return title.length <= BODY_LIMIT ? title : `${title.slice(0, BODY_LIMIT - 3)}...`;
}

/** Best effort: asks for permission when needed; a failure is logged and changes nothing. */
export async function notifyTaskCreated(toolName: string, title: string): Promise<void> {
  try {
    const permitted = (await isPermissionGranted()) || (await requestPermission()) === 'granted';
    if (!permitted) return;
    await sendNotification({ title: `Task created in ${toolName}`, body: notificationBody(title) });
  } catch (error) {
    console.error('[VoiceToTaskFlow] Native notification failed:', error);
  }
}
