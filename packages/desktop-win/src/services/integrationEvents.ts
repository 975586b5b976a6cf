/**
 * The integration event stream: while a user is signed in, one server-sent-events connection to the
 * backend whose change events are re-raised as the window event `integration:changed`. The
 * webview's event-stream client cannot send a bearer token, so each connection first trades the
 * access token for a single-use ticket. The module's own back-off alone decides when to try again:
 * a dropped connection is closed and retried after 1, 2, 4, 8, 16 and then every 30 s; an answer
 * that is no event stream at all (204 No Content, say) leaves the stream off until the next start.
 * Failures are only logged.
 */
import { dispatchIntegrationChanged } from '../lib/appEvents';
import { describeFailure } from './failureText';
import { getAuthToken } from './tokenStore';

const RECONNECT_INITIAL_MS = 1000;
const RECONNECT_MAX_MS = 30000;

const SSE_TICKET_PATH = '/auth/sse-ticket';
const INTEGRATION_EVENTS_PATH = '/api/integrations/events';

/**
 * `opening`: reading the token and minting a ticket; `open`: a stream exists; `dead`: the webview
 * closed it for good; `waiting`: a retry is due; `ended`: there was no token.
 */
type Phase = 'opening' | 'open' | 'dead' | 'waiting' | 'ended';

interface StreamRecord {
  baseUrl: string;
  /** Consecutive failed attempts; back to 0 whenever a stream has opened. */
  failures: number;
  stopped: boolean;
  phase: Phase;
  source?: EventSource;
  retryTimer?: ReturnType<typeof setTimeout>;
}

let current: StreamRecord | null = null;

export function startIntegrationEventStream(apiBaseUrl: string): void {
  if (current?.baseUrl === apiBaseUrl && ['opening', 'open', 'dead'].includes(current.phase)) return;
  stopIntegrationEventStream();
  const record: StreamRecord = { baseUrl: apiBaseUrl, failures: 0, stopped: false, phase: 'opening' };
  current = record;
  void open(record);
}

export function stopIntegrationEventStream(): void {
  const record = current;
  if (!record) return;
  current = null;
  record.stopped = true;
  clearTimeout(record.retryTimer);
  record.source?.close();
}

/** The base URL of the running stream, or null when none runs. */
export function activeIntegrationEventStream(): string | null {
  return current?.baseUrl ?? null;
}

/** Trades the access token for a stream ticket; sent directly, without the HTTP client's refresh. */
async function mintSseTicket(baseUrl: string, token: string): Promise<string> {
  const response = await fetch(`${baseUrl}${SSE_TICKET_PATH}`, {
    method: 'POST',
    headers: { Authorization: `Bearer ${token}`, 'Content-Type': 'application/json' },
    body: '{}',
  });
  if (!response.ok) throw new Error(`SSE ticket mint failed: HTTP ${response.status}`);
  const body: unknown = await response.json().catch(() => null);
  const ticket = (body as { data?: { ticket?: unknown } } | null)?.data?.ticket;
  if (typeof ticket !== 'string' || ticket === '') throw new Error('SSE ticket mint returned empty payload');
  return ticket;
}

async function open(record: StreamRecord): Promise<void> {
  record.phase = 'opening';
  let ticket: string;
  try {
    const token = await getAuthToken();
    if (record.stopped) return;
    if (!token) {
      // Signed out meanwhile: nothing to retry until the next start.
      record.phase = 'ended';
      return;
    }
    ticket = await mintSseTicket(record.baseUrl, token);
  } catch (error) {
    if (record.stopped) return;
    console.warn('[sse] ticket mint failed; will retry via reconnect loop', describeFailure(error));
    closeAndReconnect(record);
    return;
  }
  // eslint-disable-next-line @typescript-eslint/no-unnecessary-condition -- a stop may come while the ticket is minted
  if (record.stopped) return;
  try {
    connect(record, ticket);
  } catch (error) {
    // A ticket that makes no valid address, or a webview without an event-stream client.
    console.warn('[sse] could not open the stream; will retry via reconnect loop', describeFailure(error));
    closeAndReconnect(record);
  }
}

function connect(record: StreamRecord, ticket: string): void {
  const source = new EventSource(`${record.baseUrl}${INTEGRATION_EVENTS_PATH}?ticket=${encodeURIComponent(ticket)}`);
  record.source = source;
  record.phase = 'open';
  const isCurrent = () => record.source === source && !record.stopped;
  source.onopen = () => {
    if (isCurrent()) record.failures = 0;
  };
  source.addEventListener('integration.changed', (event) => {
    if (!isCurrent()) return;
    let payload: unknown;
    try {
      payload = JSON.parse(String(event.data));
    } catch {
      console.warn('[sse] dropped malformed integration.changed payload');
      return;
    }
    dispatchIntegrationChanged(payload);
  });
  source.addEventListener('reconnect', () => {
    if (isCurrent()) closeAndReconnect(record);
  });
  source.onerror = () => {
    if (!isCurrent()) return;
    if (source.readyState === EventSource.CLOSED) {
      record.phase = 'dead';
      return;
    }
    closeAndReconnect(record);
  };
}

/** At most once per stream or failed mint: the record leaves `opening`/`open` here. */
function closeAndReconnect(record: StreamRecord): void {
  if (record.phase === 'waiting' || record.stopped) return;
  record.source?.close();
  delete record.source;
  record.failures += 1;
  const delay = Math.min(RECONNECT_MAX_MS, RECONNECT_INITIAL_MS * 2 ** (record.failures - 1));
  record.phase = 'waiting';
  record.retryTimer = setTimeout(() => {
    if (!record.stopped) void open(record);
  }, delay);
}
