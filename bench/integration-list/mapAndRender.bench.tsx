/**
 * Mapping the status answer of nine connected tools with 500 saved destinations each into the
 * client's list, and rendering that list into the document: a tile per tool with its mark, name,
 * account, the number of saved destinations and the default one, as a tool list shows them (a
 * destination editor renders one tool's destinations when it opens). The goal is to stay below one
 * animation frame (16 ms). The document is jsdom's, slower than a webview's.
 */
import { flushSync } from 'react-dom';
import { createRoot } from 'react-dom/client';
import { bench, describe } from 'vitest';
import { ENABLED_INTEGRATIONS } from '../../packages/desktop-win/src/config/integrationRegistry';
import { mapIntegrationRows } from '../../packages/desktop-win/src/services/integrationRows';
import type { IntegrationState } from '../../packages/desktop-win/src/types/integrations';

const DESTINATIONS = 500;

const rows = ENABLED_INTEGRATIONS.map((key) => ({
  type: key.toUpperCase(),
  connected: true,
  userEmail: `${key}@example.com`,
  isPrimaryIntegration: key === 'asana',
  savedResources: Array.from({ length: DESTINATIONS }, (_, index) => ({
    id: `${key}-${index}`,
    integrationType: key.toUpperCase(),
    resourceType: 'projects',
    externalResourceId: `${key}-ext-${index}`,
    name: `${key} destination ${index}`,
    workspaceId: 'w1',
    workspaceName: 'Workspace',
    sortOrder: index,
    isAvailable: index % 7 !== 0,
    lastValidatedAt: '2026-12-01T00:00:00.000Z',
  })),
}));

function ToolList({ tools }: { tools: IntegrationState[] }) {
  return (
    <ul>
      {tools.map((tool) => (
        <li key={tool.id}>
          <img src={tool.icon} alt="" width={24} height={24} />
          <span>{tool.name}</span>
          <span>{tool.status === 'connected' ? tool.email : tool.gateLabel}</span>
          <span>
            {tool.savedResources.length} {tool.resourceConfig.displayName}
          </span>
          <span>{tool.preferredProjects.find((project) => project.id === tool.defaultProject)?.name}</span>
        </li>
      ))}
    </ul>
  );
}

/** One tool's destinations, as an editor shows them when it opens. */
function DestinationList({ tool }: { tool: IntegrationState }) {
  return (
    <ul>
      {tool.preferredResources.items.map((item) => (
        <li key={item.id}>{item.name}</li>
      ))}
    </ul>
  );
}

function mount() {
  const container = document.createElement('div');
  document.body.append(container);
  return createRoot(container);
}

const now = () => new Date().toISOString();

describe('nine tools, 500 saved destinations each', () => {
  bench('map the status rows', () => {
    mapIntegrationRows(rows, new Date().toISOString());
  });

  bench('map and render the list afresh', () => {
    const root = mount();
    flushSync(() => root.render(<ToolList tools={mapIntegrationRows(rows, now()).integrations} />));
    root.unmount();
  });

  const shown = mount();
  bench('map and render a reload over the shown list', () => {
    flushSync(() => shown.render(<ToolList tools={mapIntegrationRows(rows, now()).integrations} />));
  });

  bench("render one tool's 500 destinations", () => {
    const root = mount();
    flushSync(() => root.render(<DestinationList tool={mapIntegrationRows(rows, now()).integrations[0]!} />));
    root.unmount();
  });
});
