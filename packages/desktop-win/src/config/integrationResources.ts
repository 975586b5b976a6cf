/**
 * Destination settings per tool, and the client form of a tool's saved destinations.
 */
import { getResourceConfig } from './integrationRegistry';

export { ENABLED_INTEGRATIONS, isIntegrationEnabled, type EnabledIntegrationType } from './integrationRegistry';

/** What a saved destination is called for a tool, and how it is chosen. */
export interface IntegrationResourceConfig {
  /** The resource kind of a saved destination, such as `projects`. */
  primary: string;
  /** Plural label. */
  displayName: string;
  displayNameSingular: string;
  /** Level names from the outermost to the task itself. */
  hierarchy: readonly string[];
  /** One sentence for a destination chooser. */
  description: string;
  maxPreferred: number;
  supportsSearch: boolean;
  supportsPagination: boolean;
}

/** One saved destination as the destination editors use it. */
export interface PreferredResourceItem {
  /** The tool's own identifier of the container. */
  id: string;
  name: string;
  parentId?: string;
  parentName?: string;
  metadata?: Record<string, unknown>;
  /** The resource kind. */
  type?: string;
}

/** A tool's saved destinations in client form, always replaced whole. */
export interface PreferredResources {
  type: string;
  items: PreferredResourceItem[];
  /** ISO-8601. */
  lastUpdated?: string;
}

export const getIntegrationResourceConfig = getResourceConfig;
