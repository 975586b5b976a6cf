/**
 * Turning the backend's status rows into the client's list of tools: one record per registry tool,
 * in registry order. Rows are untrusted: a row for an unknown tool, a second row for a tool or a row
 * that is not an object is skipped and reported, never thrown over.
 */
import { ENABLED_INTEGRATIONS, INTEGRATION_REGISTRY, type EnabledIntegrationType } from '../config/integrationRegistry';
import type { PreferredResources } from '../config/integrationResources';
import type { IntegrationState, SavedDestination } from '../types/integrations';
import { isNonEmptyText } from '../utils/isNonEmptyText';
import { isRecord } from '../utils/isRecord';
import { placeholderId, toolKeyOf } from './toolKey';

const text = (value: unknown): string | undefined => (typeof value === 'string' ? value : undefined);
const textOrNull = (value: unknown): string | null | undefined => (value === null ? null : text(value));

/** A saved destination copied field by field; null when it has no identifier or name to show. */
function toSavedDestination(value: unknown, key: EnabledIntegrationType): SavedDestination | null {
  if (!isRecord(value)) return null;
  const externalResourceId = text(value.externalResourceId);
  const name = text(value.name);
  if (!isNonEmptyText(externalResourceId) || name === undefined) return null;
  const saved: SavedDestination = {
    id: text(value.id) ?? '',
    integrationType: text(value.integrationType) ?? key.toUpperCase(),
    resourceType: text(value.resourceType) ?? INTEGRATION_REGISTRY[key].resource.primary,
    externalResourceId,
    name,
    sortOrder: typeof value.sortOrder === 'number' && Number.isFinite(value.sortOrder) ? value.sortOrder : 0,
    isAvailable: value.isAvailable !== false,
  };
  const workspaceId = textOrNull(value.workspaceId);
  const workspaceName = textOrNull(value.workspaceName);
  const lastValidatedAt = textOrNull(value.lastValidatedAt);
  if (workspaceId !== undefined) saved.workspaceId = workspaceId;
  if (workspaceName !== undefined) saved.workspaceName = workspaceName;
  if (lastValidatedAt !== undefined) saved.lastValidatedAt = lastValidatedAt;
  return saved;
}

/** One tool's record from its row, or from no row (placeholder id, disconnected, nothing saved). */
/** The saved destinations as the older list shapes carry them. */
const preferredProjectsOf = (saved: readonly SavedDestination[]): IntegrationState['preferredProjects'] =>
  saved.map((destination) => ({ id: destination.externalResourceId, name: destination.name }));

const preferredItemsOf = (saved: readonly SavedDestination[]): PreferredResources['items'] =>
  saved.map((destination) => ({
    id: destination.externalResourceId,
    name: destination.name,
    type: destination.resourceType,
    metadata: {
      workspaceId: destination.workspaceId,
      workspaceName: destination.workspaceName,
      isAvailable: destination.isAvailable,
    },
  }));

export function toIntegrationState(
  key: EnabledIntegrationType,
  row: Record<string, unknown> | undefined,
  nowIso: string,
  problems: string[] = [],
): IntegrationState {
  const entry = INTEGRATION_REGISTRY[key];
  const comingSoon = entry.comingSoon === true;
  const r = row ?? {};
  const rawSaved = Array.isArray(r.savedResources) ? r.savedResources : [];
  const savedResources = rawSaved.flatMap((value) => toSavedDestination(value, key) ?? []);
  if (savedResources.length < rawSaved.length) {
    problems.push(`${rawSaved.length - savedResources.length} unreadable saved destination(s) of ${key}`);
  }
  const first = savedResources[0];
  const rowType = text(r.integrationType);
  return {
    id: isNonEmptyText(r.id) ? r.id : placeholderId(key),
    name: entry.name,
    icon: entry.icon,
    gated: comingSoon || r.gated === true,
    gateLabel: comingSoon ? (entry.gateLabel ?? null) : isNonEmptyText(r.gateLabel) ? r.gateLabel : null,
    status: !comingSoon && r.connected === true ? 'connected' : 'disconnected',
    // A spelling that names another tool would send actions astray: only the same tool's is kept.
    integrationType: rowType !== undefined && toolKeyOf(rowType) === key ? rowType : key,
    email: text(r.userEmail) ?? '',
    credentials: isRecord(r.credentials) ? r.credentials : {},
    defaultProject: first ? first.externalResourceId : (text(r.defaultProject) ?? ''),
    preferredProjects: preferredProjectsOf(savedResources),
    preferredResources: {
      type: entry.resource.primary,
      items: preferredItemsOf(savedResources),
      lastUpdated: first?.lastValidatedAt ?? nowIso,
    },
    resourceConfig: entry.resource,
    savedResources,
    isPrimaryIntegration: r.isPrimaryIntegration === true,
    isEffectivePrimaryIntegration: r.isEffectivePrimaryIntegration === true,
  };
}

interface MappedRows {
  integrations: IntegrationState[];
  /** What was skipped, for one log line; empty when every row was used. */
  problems: string[];
}

/** The nine tools in registry order, each from the first row about it. */
export function mapIntegrationRows(rows: readonly unknown[], nowIso: string): MappedRows {
  const problems: string[] = [];
  const byKey = new Map<EnabledIntegrationType, Record<string, unknown>>();
  let unknown = 0;
  let duplicate = 0;
  for (const row of rows) {
    const key = isRecord(row) ? toolKeyOf(row) : null;
    if (!isRecord(row) || key === null) unknown += 1;
    else if (byKey.has(key)) duplicate += 1;
    else byKey.set(key, row);
  }
  if (unknown > 0) problems.push(`${unknown} row(s) of no known tool`);
  if (duplicate > 0) problems.push(`${duplicate} second row(s) for a tool`);
  const integrations = ENABLED_INTEGRATIONS.map((key) => toIntegrationState(key, byKey.get(key), nowIso, problems));
  return { integrations, problems };
}

/** The list with `fields` set on the tool `nameOrId` names (its key, name, type or id); the same list when none. */
export function patchIntegrations(
  list: IntegrationState[],
  nameOrId: string,
  fields: Partial<IntegrationState>,
): IntegrationState[] {
  const wanted = toolKeyOf(nameOrId, list);
  const matches = (tool: IntegrationState) => wanted !== null && toolKeyOf(tool) === wanted;
  if (!list.some(matches)) return list;
  return list.map((tool) => (matches(tool) ? { ...tool, ...fields } : tool));
}

/** A tool's display name from a name or id: the listed tool's own, else the key with a capital. */
export function prettifyIntegrationName(nameOrId: string, list: readonly IntegrationState[]): string {
  const key = toolKeyOf(nameOrId, list);
  const listed = key === null ? undefined : list.find((tool) => toolKeyOf(tool) === key);
  if (listed) return listed.name;
  if (key !== null) return INTEGRATION_REGISTRY[key].name;
  const bare = nameOrId.trim();
  return bare.charAt(0).toUpperCase() + bare.slice(1).toLowerCase();
}

/**
 * The tool with its saved destinations replaced by the backend's new list (unreadable entries are
 * skipped): the first becomes the default destination, none leaves no default.
 */
export function withSavedDestinations(
  tool: IntegrationState,
  rawSaved: readonly unknown[],
  nowIso: string,
): IntegrationState {
  const key = toolKeyOf(tool);
  if (key === null) return tool;
  const savedResources = rawSaved.flatMap((value) => toSavedDestination(value, key) ?? []);
  return {
    ...tool,
    savedResources,
    defaultProject: savedResources[0]?.externalResourceId ?? '',
    preferredProjects: preferredProjectsOf(savedResources),
    preferredResources: {
      type: savedResources[0]?.resourceType ?? 'project',
      items: preferredItemsOf(savedResources),
      lastUpdated: nowIso,
    },
  };
}

/**
 * The list after choosing `nameOrId` as primary: only that tool is primary, and it acts as primary
 * only while connected.
 */
export function withPrimaryFlags(list: IntegrationState[], nameOrId: string): IntegrationState[] {
  const wanted = toolKeyOf(nameOrId, list);
  return list.map((tool) => {
    const target = wanted !== null && toolKeyOf(tool) === wanted;
    return {
      ...tool,
      isPrimaryIntegration: target,
      isEffectivePrimaryIntegration: target && tool.status === 'connected',
    };
  });
}
