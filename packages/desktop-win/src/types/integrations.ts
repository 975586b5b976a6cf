/** The task tools as the client shows them. */
import type { IntegrationResourceConfig, PreferredResources } from '../config/integrationResources';

type IntegrationStatus = 'connected' | 'disconnected';

/** Free-form; may hold `preferredProjects` and `preferredResources`. */
type IntegrationCredentials = Record<string, unknown>;

/** One saved project, list, board or other container of a tool. */
export interface SavedDestination {
  id: string;
  integrationType: string;
  /** The resource kind, such as `projects`. */
  resourceType: string;
  /** The tool's own identifier of the container. */
  externalResourceId: string;
  name: string;
  workspaceId?: string | null;
  workspaceName?: string | null;
  sortOrder: number;
  /** The container still exists upstream. */
  isAvailable: boolean;
  lastValidatedAt?: string | null;
}

export interface Integration {
  /** The backend row's identifier, or the tool key followed by `_placeholder`. */
  id: string;
  name: string;
  icon: string;
  gated: boolean;
  gateLabel: string | null;
}

export interface IntegrationState extends Integration {
  status: IntegrationStatus;
  /** The row's own spelling of the tool type, or the lower-case key. */
  integrationType: string;
  email: string;
  credentials: IntegrationCredentials;
  /** The external identifier of the destination used when none is chosen; may be empty. */
  defaultProject: string;
  preferredProjects: { id: string; name: string }[];
  preferredResources: PreferredResources;
  resourceConfig: IntegrationResourceConfig;
  savedResources: SavedDestination[];
  /** The user chose this tool as primary. */
  isPrimaryIntegration: boolean;
  /** The tool acting as primary now. */
  isEffectivePrimaryIntegration: boolean;
}

export interface IntegrationContextType {
  /** Registry order; empty before the first load and when signed out. */
  integrations: IntegrationState[];
  loading: boolean;
  /** The text of the last failed load; the list beside it is the last good one. */
  error: string | null;
  /** Wire types from the last successful load. */
  primaryIntegrationType: string | null;
  effectivePrimaryIntegrationType: string | null;
  /** Replaces the list locally; a load asked before this cannot undo it. */
  setIntegrations: (update: IntegrationState[] | ((current: IntegrationState[]) => IntegrationState[])) => void;
  setError: (error: string | null) => void;
  /** Resolves when done; never rejects. */
  refetchIntegrations: () => Promise<void>;
}
