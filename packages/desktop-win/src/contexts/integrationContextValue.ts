import { createContext, useContext } from 'react';
import type { IntegrationContextType } from '../types/integrations';

export const IntegrationContext = createContext<IntegrationContextType | null>(null);

export function useIntegrationContext(): IntegrationContextType {
  const value = useContext(IntegrationContext);
  if (!value) throw new Error('useIntegrationContext must be used within IntegrationProvider');
  return value;
}
