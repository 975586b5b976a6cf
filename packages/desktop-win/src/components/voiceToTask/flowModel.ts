/**
 * What the capture view derives from the shared integration list: the tile order, the saved
 * destinations, the saved list after a save toggle.
 */
import type { PreferredResourceItem, PreferredResources } from '../../config/integrationResources';
import type { PickedDestination } from '../../recorder/capturePick';
import type { IntegrationState } from '../../types/integrations';
import type { SavedProject } from '../ProjectDropdown';

const byName = new Intl.Collator(undefined).compare;

/** The connected tools in tile order: the acting primary first, then the chosen primary, then by name. */
export function connectedIntegrations(integrations: readonly IntegrationState[]): IntegrationState[] {
  return integrations
    .filter((integration) => integration.status === 'connected')
    .sort(
      (a, b) =>
        Number(b.isEffectivePrimaryIntegration) - Number(a.isEffectivePrimaryIntegration) ||
        Number(b.isPrimaryIntegration) - Number(a.isPrimaryIntegration) ||
        byName(a.name, b.name),
    );
}

export function savedProjectsOf(integration: IntegrationState | undefined): SavedProject[] {
  return (integration?.savedResources ?? []).map((saved) => ({
    id: saved.externalResourceId,
    name: saved.name,
    workspaceName: saved.workspaceName ?? null,
    isAvailable: saved.isAvailable,
  }));
}

/**
 * The tool's saved list after saving or unsaving `destination`: an unsaved destination goes first,
 * so it becomes the tool's default. Null when the destination has no name to save it under.
 */
export function toggledSavedList(
  integration: IntegrationState,
  destination: PickedDestination,
  now: Date,
): PreferredResources | null {
  const saved = integration.savedResources.find((resource) => resource.externalResourceId === destination.id);
  const name =
    destination.name ||
    saved?.name ||
    integration.preferredProjects.find((project) => project.id === destination.id)?.name;
  if (!name) return null;
  const current: PreferredResourceItem[] = integration.savedResources.map((resource) => ({
    id: resource.externalResourceId,
    name: resource.name,
    type: resource.resourceType,
    metadata: {
      workspaceId: resource.workspaceId,
      workspaceName: resource.workspaceName,
      isAvailable: resource.isAvailable,
    },
  }));
  const others = current.filter((item) => item.id !== destination.id);
  const primaryType = integration.resourceConfig.primary || undefined;
  const items = saved
    ? others
    : [
        {
          id: destination.id,
          name,
          type: primaryType ?? 'project',
          metadata: { workspaceId: undefined, workspaceName: undefined, isAvailable: true },
        },
        ...others,
      ];
  return { type: primaryType ?? saved?.resourceType ?? 'project', items, lastUpdated: now.toISOString() };
}
