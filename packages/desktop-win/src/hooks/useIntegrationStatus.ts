/**
 * The screens' front over the shared integration list. Actions find a tool's API key with
 * `toolKeyOf` (its tool type), never from its id, which the backend may assign.
 */
import { useCallback } from 'react';
import { useIntegrationContext } from '../contexts/IntegrationContext';
import { patchIntegrations, prettifyIntegrationName } from '../services/integrationRows';
import type { IntegrationState } from '../types/integrations';

export function useIntegrationStatus() {
  const { integrations, refetchIntegrations, loading, error, setIntegrations } = useIntegrationContext();

  /** Sets fields of the tools named (any case) or identified by `nameOrId`; no match changes nothing. */
  const updateIntegration = useCallback(
    (nameOrId: string, fields: Partial<IntegrationState>) =>
      setIntegrations((current) => patchIntegrations(current, nameOrId, fields)),
    [setIntegrations],
  );

  const prettify = useCallback((nameOrId: string) => prettifyIntegrationName(nameOrId, integrations), [integrations]);

  return {
    integrations,
    refetchIntegrations,
    loading,
    error,
    updateIntegration,
    prettifyIntegrationName: prettify,
  };
}
