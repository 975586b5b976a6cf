/**
 * Each user's task-tool connections and saved destinations. Every change is reported to the
 * listener, which feeds the integration event stream.
 */
import { randomUUID } from 'node:crypto';
import type { IntegrationType } from '../contracts.js';
import type { Clock } from './clock.js';

export interface SavedResource {
  id: string;
  integrationType: IntegrationType;
  resourceType: string | null;
  externalResourceId: string;
  name: string;
  workspaceId: string | null;
  workspaceName: string | null;
  sortOrder: number;
  isAvailable: boolean;
  lastValidatedAt: string | null;
}

export interface Connection {
  connected: boolean;
  /** The tool withdrew its authorisation: the row still says connected until a test finds out. */
  revoked: boolean;
  userEmail: string | null;
  workspaceName: string | null;
  /** The backend's default destination when nothing is saved. */
  defaultProject: string | null;
  savedResources: SavedResource[];
}

export interface IntegrationChange {
  userId: string;
  integrationType: IntegrationType;
  status: 'connected' | 'disconnected';
  /** The surface that made the change. */
  source: string;
}

export type NewResource = Omit<SavedResource, 'id' | 'integrationType' | 'sortOrder' | 'lastValidatedAt'>;

const emptyConnection = (): Connection => ({
  connected: false,
  revoked: false,
  userEmail: null,
  workspaceName: null,
  defaultProject: null,
  savedResources: [],
});

export class Integrations {
  private readonly byUser = new Map<string, Map<IntegrationType, Connection>>();

  constructor(
    private readonly clock: Clock,
    private readonly onChange: (change: IntegrationChange) => void,
  ) {}

  snapshot(): [string, [IntegrationType, Connection][]][] {
    return [...this.byUser].map(([userId, connections]) => [userId, [...connections]]);
  }

  restore(stored: [string, [IntegrationType, Connection][]][]): void {
    for (const [userId, connections] of stored) this.byUser.set(userId, new Map(connections));
  }

  get(userId: string, type: IntegrationType): Connection {
    return this.byUser.get(userId)?.get(type) ?? emptyConnection();
  }

  connect(
    userId: string,
    type: IntegrationType,
    details: Partial<Pick<Connection, 'userEmail' | 'workspaceName' | 'defaultProject'>>,
    source: string,
  ): Connection {
    const current = this.get(userId, type);
    return this.put(userId, type, { ...current, ...details, connected: true, revoked: false }, source);
  }

  /** Disconnecting forgets the saved destinations, which belonged to the old authorisation. */
  disconnect(userId: string, type: IntegrationType, source: string): Connection {
    return this.put(userId, type, emptyConnection(), source);
  }

  /** The tool withdrew access; nothing visible changes until the next call to the tool. */
  revoke(userId: string, type: IntegrationType): void {
    const current = this.get(userId, type);
    this.store(userId, type, { ...current, revoked: true });
  }

  /** A call to the tool found the authorisation gone: the row turns disconnected. */
  markDisconnected(userId: string, type: IntegrationType, source: string): Connection {
    const current = this.get(userId, type);
    return this.put(userId, type, { ...current, connected: false, revoked: false }, source);
  }

  replaceResources(userId: string, type: IntegrationType, resources: NewResource[], source: string): SavedResource[] {
    const validatedAt = new Date(this.clock()).toISOString();
    const saved = resources.map((resource, index) => ({
      ...resource,
      id: randomUUID(),
      integrationType: type,
      sortOrder: index,
      lastValidatedAt: validatedAt,
    }));
    this.put(userId, type, { ...this.get(userId, type), savedResources: saved }, source);
    return saved;
  }

  /** Announces a change that lives elsewhere (the primary choice) for this tool. */
  touch(userId: string, type: IntegrationType, source: string): void {
    this.announce(userId, type, this.get(userId, type), source);
  }

  private put(userId: string, type: IntegrationType, next: Connection, source: string): Connection {
    this.store(userId, type, next);
    this.announce(userId, type, next, source);
    return next;
  }

  private store(userId: string, type: IntegrationType, next: Connection): void {
    let connections = this.byUser.get(userId);
    if (!connections) {
      connections = new Map();
      this.byUser.set(userId, connections);
    }
    connections.set(type, next);
  }

  private announce(userId: string, type: IntegrationType, connection: Connection, source: string): void {
    this.onChange({
      userId,
      integrationType: type,
      status: connection.connected ? 'connected' : 'disconnected',
      source,
    });
  }
}
