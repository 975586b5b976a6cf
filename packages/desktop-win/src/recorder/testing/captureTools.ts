/** Two connected tools, each with one saved destination, as the capture flow's tests list them. */
import { toIntegrationState } from '../../services/integrationRows';

const NOW = '2026-01-01T00:00:00.000Z';
const saved = (id: string, name: string) => ({
  id: `row-${id}`,
  externalResourceId: id,
  name,
  resourceType: 'projects',
});

export const ASANA = toIntegrationState(
  'asana',
  { id: 'row-asana', connected: true, savedResources: [saved('p-1', 'Launch')] },
  NOW,
);
export const NOTION = toIntegrationState(
  'notion',
  { id: 'row-notion', connected: true, savedResources: [saved('n-1', 'Home')] },
  NOW,
);
