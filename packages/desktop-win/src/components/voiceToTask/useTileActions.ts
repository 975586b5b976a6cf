/**
 * The tile's two integration actions ("Make Primary" and the save toggle), through the screens'
 * integration front. They belong to the integration actions of the front; until it offers them the
 * tile's buttons stay disabled rather than pretend to work.
 */
import type { PreferredResources } from '../../config/integrationResources';
import { useIntegrationStatus } from '../../hooks/useIntegrationStatus';

export interface TileActions {
  setPrimaryIntegration?: (integrationId: string) => Promise<unknown>;
  setPreferredResources?: (integrationId: string, resources: PreferredResources) => Promise<unknown>;
}

export function useTileActions(status: ReturnType<typeof useIntegrationStatus>): TileActions {
  const actions = status as typeof status & TileActions;
  return {
    ...(actions.setPrimaryIntegration ? { setPrimaryIntegration: actions.setPrimaryIntegration } : {}),
    ...(actions.setPreferredResources ? { setPreferredResources: actions.setPreferredResources } : {}),
  };
}
