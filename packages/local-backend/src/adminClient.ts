/** A typed front for the `/__admin/` endpoints, for tests in this package and the end-to-end suites. */
import type { Fault, FaultRule } from './faults.js';
import type { Mail } from './state/outbox.js';
import type { JournalEntry } from './journal.js';

export interface SeededUser {
  user: { id: string; email: string };
  token: string;
  refreshToken: string;
}

export class AdminClient {
  constructor(private readonly baseUrl: string) {}

  private async call<T>(method: string, path: string, body?: unknown): Promise<T> {
    const response = await fetch(`${this.baseUrl}/__admin/${path}`, {
      method,
      headers: body === undefined ? {} : { 'content-type': 'application/json' },
      body: body === undefined ? undefined : JSON.stringify(body),
    });
    const json = (await response.json()) as { data?: T; error?: { message?: string } };
    if (!response.ok) throw new Error(`${method} /__admin/${path}: ${response.status} ${json.error?.message ?? ''}`);
    return json.data as T;
  }

  /** Creates a verified user (or finds it) and signs it in. */
  seedUser(user: { email: string; password?: string; name?: string; verified?: boolean; turboMode?: boolean }) {
    return this.call<SeededUser>('POST', 'users', user);
  }

  seedIntegration(seed: {
    email: string;
    type: string;
    connected?: boolean;
    revoked?: boolean;
    userEmail?: string;
    workspaceName?: string;
    defaultProject?: string;
    savedResources?: Array<{ externalResourceId: string; name: string; resourceType?: string }>;
  }) {
    return this.call<unknown>('POST', 'integrations', seed);
  }

  /** The tool withdraws the user's authorisation: the row stays connected until a call finds out. */
  lapseIntegration(email: string, type: string) {
    return this.call<unknown>('POST', 'integrations/lapse', { email, type });
  }

  seedTasks(email: string, tasks: Array<Record<string, unknown> & { title: string }>) {
    return this.call<string[]>('POST', 'tasks', { email, tasks });
  }

  queueTranscription(transcript: string, parsedTask: Record<string, unknown>) {
    return this.call<unknown>('POST', 'transcriptions', { transcript, parsedTask });
  }

  addFault(fault: Partial<FaultRule> & { path: string }) {
    return this.call<{ id: number }>('POST', 'faults', fault);
  }

  /** The active faults, with how many requests each has seen and holds now. */
  faults() {
    return this.call<Fault[]>('GET', 'faults');
  }

  /** Lets the requests a `hold` fault holds go on. */
  releaseFault(id: number) {
    return this.call<unknown>('POST', `faults/${id}/release`);
  }

  clearFaults() {
    return this.call<unknown>('DELETE', 'faults');
  }

  mails(to?: string) {
    return this.call<Mail[]>('GET', `mails${to === undefined ? '' : `?to=${encodeURIComponent(to)}`}`);
  }

  clearRequests() {
    return this.call<unknown>('DELETE', 'requests');
  }

  requests() {
    return this.call<JournalEntry[]>('GET', 'requests');
  }

  setRelease(manifest: unknown) {
    return this.call<unknown>('PUT', 'release', { manifest });
  }

  expireTokens(email?: string) {
    return this.call<{ expired: number }>('POST', 'tokens/expire', email === undefined ? {} : { email });
  }

  reconnectStreams() {
    return this.call<{ closed: number }>('POST', 'events/reconnect');
  }

  /** Cuts every open event stream's connection without a reconnect event. */
  dropStreams() {
    return this.call<{ dropped: number }>('POST', 'events/drop');
  }

  /** Whether status rows carry an `id` of their own. */
  setStatusRowIds(ids: boolean) {
    return this.call<unknown>('PUT', 'status-rows', { ids });
  }

  /**
   * Sends an event to the user's open streams without changing anything: a well-formed
   * `integration.changed` (padded with that many characters), or `raw` text written as it is.
   */
  pushEvent(
    push:
      | {
          email: string;
          integrationType: string;
          status: 'connected' | 'disconnected';
          source?: string;
          padding?: number;
        }
      | { email: string; raw: string },
  ) {
    return this.call<{ delivered: number }>('POST', 'events/push', push);
  }

  /** The stand-in's own page for an authorisation address the backend handed out. */
  async providerPage(authUrl: string): Promise<string> {
    return (await this.call<{ url: string }>('GET', `oauth/page?url=${encodeURIComponent(authUrl)}`)).url;
  }

  reset() {
    return this.call<unknown>('POST', 'reset');
  }
}
