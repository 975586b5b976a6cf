/**
 * The task tool and destination a take goes to, chosen in the capture view and kept by the capture
 * flow for the life of the shell: a view that comes back (from the history, the HUD) finds the
 * choice as it left it, so coming back is never a new selection.
 */
import type { IntegrationState } from '../types/integrations';
import type { KeptPick } from './keptCapture';

export interface PickedDestination {
  id: string;
  name: string | null;
}

export interface CapturePick {
  /** The connected tools in tile order, as the capture view last listed them. */
  tools: IntegrationState[];
  /** The list is loading: the selection waits for it. */
  loading: boolean;
  toolId: string | null;
  destination: PickedDestination | null;
  /** The tool whose destination was last set up; set up again only for another tool. */
  initialised: string | null;
}

export const NO_PICK: CapturePick = { tools: [], loading: true, toolId: null, destination: null, initialised: null };

/** The tool's default destination (named when it is saved), else its first saved one, else none. */
export function initialDestination(integration: IntegrationState): PickedDestination | null {
  const saved = integration.savedResources;
  if (integration.defaultProject) {
    const match = saved.find((resource) => resource.externalResourceId === integration.defaultProject);
    return { id: integration.defaultProject, name: match?.name ?? null };
  }
  const first = saved[0];
  return first ? { id: first.externalResourceId, name: first.name } : null;
}

export function pickedTool(pick: CapturePick): IntegrationState | undefined {
  return pick.tools.find((tool) => tool.id === pick.toolId);
}

/** Sets up the destination of a tool selected anew; `kept` is the pick kept from before a reload. */
function initialise(pick: CapturePick, kept: KeptPick | null): CapturePick {
  const tool = pickedTool(pick);
  if (!tool || tool.id === pick.initialised) return pick;
  const destination =
    kept?.toolId === tool.id && kept.destinationId !== null
      ? { id: kept.destinationId, name: kept.destinationName }
      : initialDestination(tool);
  return { ...pick, initialised: tool.id, destination };
}

/**
 * The pick after the list changed: the tool picked before (kept across a reload) while it is still
 * connected, else the first tile; then its destination, once per newly selected tool.
 */
export function listed(pick: CapturePick, tools: IntegrationState[], loading: boolean, kept: KeptPick | null) {
  const next = { ...pick, tools, loading };
  if (loading) return next;
  if (tools.some((tool) => tool.id === next.toolId)) return initialise(next, kept);
  const first = tools.find((tool) => tool.id === kept?.toolId) ?? tools[0];
  if (!first) return next;
  return initialise({ ...next, toolId: first.id, destination: null }, kept);
}

/** The user's tile: another tool gets its default destination, the same one is left without any. */
export function chooseTool(pick: CapturePick, toolId: string): CapturePick {
  return initialise({ ...pick, toolId, destination: null }, null);
}

export function chooseDestination(pick: CapturePick, destination: PickedDestination): CapturePick {
  return { ...pick, destination };
}
