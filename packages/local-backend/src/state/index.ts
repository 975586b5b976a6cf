/** Everything one stand-in backend remembers, in memory only. */
import type { IntegrationType } from '../contracts.js';
import type { ResolvedOptions } from '../options.js';
import { TOOLS, type ContainerWire } from '../tools.js';
import type { Transcription } from '../transcription.js';
import type { IntegrationChange } from './integrations.js';
import { Integrations } from './integrations.js';
import { OAuthFlows } from './oauthFlows.js';
import { OneTimeTokens } from './oneTimeTokens.js';
import { Outbox } from './outbox.js';
import { Sessions } from './sessions.js';
import { Tasks } from './tasks.js';
import { Users } from './users.js';

const HOUR = 60 * 60 * 1000;

export interface State {
  users: Users;
  sessions: Sessions;
  integrations: Integrations;
  tasks: Tasks;
  outbox: Outbox;
  oauth: OAuthFlows;
  resetTokens: OneTimeTokens<string>;
  verificationTokens: OneTimeTokens<string>;
  portalKeys: OneTimeTokens<string>;
  streamTickets: OneTimeTokens<string>;
  /** Each tool's destinations, the same for every user. */
  containers: Record<IntegrationType, ContainerWire[]>;
  /** Answers queued by tests for the next transcriptions, oldest first. */
  scriptedTranscriptions: Transcription[];
  releaseManifest: unknown;
  /** Status rows carry an `id` of their own (the real service may assign one). */
  statusRowIds: boolean;
}

export function createState(options: ResolvedOptions, onIntegrationChange: (change: IntegrationChange) => void): State {
  const clock = options.clock;
  const containers = Object.fromEntries(
    Object.entries(TOOLS).map(([type, tool]) => [type, tool.containers.map((container) => ({ ...container }))]),
  ) as Record<IntegrationType, ContainerWire[]>;
  return {
    users: new Users(clock),
    sessions: new Sessions(clock, options.accessTokenTtlMs, options.refreshTokenTtlMs),
    integrations: new Integrations(clock, onIntegrationChange),
    tasks: new Tasks(),
    outbox: new Outbox(clock),
    oauth: new OAuthFlows(clock),
    resetTokens: new OneTimeTokens(clock, HOUR),
    verificationTokens: new OneTimeTokens(clock, 24 * HOUR),
    portalKeys: new OneTimeTokens(clock, 60 * 1000, 'base64url'),
    // The client's stream ticket lives for 60 s.
    streamTickets: new OneTimeTokens(clock, 60 * 1000, 'base64url'),
    containers,
    scriptedTranscriptions: [],
    releaseManifest: options.releaseManifest,
    statusRowIds: false,
  };
}
