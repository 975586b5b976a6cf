import { describe, expect, it } from 'vitest';
import { ENABLED_INTEGRATIONS } from '../config/integrationRegistry';
import type { IntegrationState } from '../types/integrations';
import { mapIntegrationRows, patchIntegrations, prettifyIntegrationName } from './integrationRows';
import { toolKeyOf } from './toolKey';

const NOW = '2026-12-14T10:00:00.000Z';

function saved(externalResourceId: string, name: string, extra: Record<string, unknown> = {}) {
  return {
    id: `s-${externalResourceId}`,
    integrationType: 'CLICKUP',
    resourceType: 'lists',
    externalResourceId,
    name,
    workspaceId: 'w1',
    workspaceName: 'Ops',
    sortOrder: 0,
    isAvailable: true,
    lastValidatedAt: '2026-12-01T00:00:00.000Z',
    ...extra,
  };
}

function toolOf(rows: unknown[], key: string): IntegrationState {
  const tool = mapIntegrationRows(rows, NOW).integrations.find((candidate) => candidate.name.toLowerCase() === key);
  if (!tool) throw new Error(`no ${key}`);
  return tool;
}

describe('status rows to the tool list', () => {
  it('gives nine disconnected tools with placeholder ids in registry order for no rows', () => {
    const { integrations, problems } = mapIntegrationRows([], NOW);
    expect(integrations.map((tool) => tool.id)).toEqual(ENABLED_INTEGRATIONS.map((key) => `${key}_placeholder`));
    for (const tool of integrations) {
      expect(tool).toMatchObject({ status: 'disconnected', email: '', defaultProject: '', savedResources: [] });
      expect(tool.preferredResources).toEqual({ type: tool.resourceConfig.primary, items: [], lastUpdated: NOW });
    }
    expect(problems).toEqual([]);
  });

  it.each([
    ['type ASANA, connected true', { type: 'ASANA', connected: true }, 'asana', 'connected'],
    ['connected as a text', { type: 'ASANA', connected: 'true' }, 'asana', 'disconnected'],
    ['only integrationType, any case', { integrationType: 'Todoist', connected: true }, 'todoist', 'connected'],
    [
      'type wins over integrationType',
      { type: 'LINEAR', integrationType: 'asana', connected: true },
      'linear',
      'connected',
    ],
    [
      'Monday is coming soon whatever the row says',
      { type: 'MONDAY', connected: true, gated: false },
      'monday',
      'disconnected',
    ],
  ])('%s', (_, row, key, status) => {
    expect(toolOf([row], key).status).toBe(status);
  });

  it('keeps the registry gate for Monday and the row gate for others', () => {
    expect(toolOf([{ type: 'MONDAY', connected: true, gateLabel: 'Soon' }], 'monday')).toMatchObject({
      gated: true,
      gateLabel: 'Coming Soon',
    });
    expect(toolOf([{ type: 'WRIKE', connected: false, gated: true, gateLabel: 'Beta' }], 'wrike')).toMatchObject({
      gated: true,
      gateLabel: 'Beta',
    });
    expect(toolOf([{ type: 'WRIKE', connected: false, gated: 'yes', gateLabel: '' }], 'wrike')).toMatchObject({
      gated: false,
      gateLabel: null,
    });
  });

  it('builds the destinations from the saved resources, first one as default', () => {
    const tool = toolOf(
      [
        {
          type: 'CLICKUP',
          connected: true,
          userEmail: 'me@example.com',
          defaultProject: 'ignored',
          savedResources: [
            saved('L1', 'Sprint'),
            saved('L2', 'Backlog', { isAvailable: false, lastValidatedAt: null }),
          ],
        },
      ],
      'clickup',
    );
    expect(tool.defaultProject).toBe('L1');
    expect(tool.email).toBe('me@example.com');
    expect(tool.preferredProjects).toEqual([
      { id: 'L1', name: 'Sprint' },
      { id: 'L2', name: 'Backlog' },
    ]);
    expect(tool.preferredResources).toEqual({
      type: 'lists',
      lastUpdated: '2026-12-01T00:00:00.000Z',
      items: [
        {
          id: 'L1',
          name: 'Sprint',
          type: 'lists',
          metadata: { workspaceId: 'w1', workspaceName: 'Ops', isAvailable: true },
        },
        {
          id: 'L2',
          name: 'Backlog',
          type: 'lists',
          metadata: { workspaceId: 'w1', workspaceName: 'Ops', isAvailable: false },
        },
      ],
    });
    expect(tool.savedResources.map((resource) => resource.id)).toEqual(['s-L1', 's-L2']);
  });

  it("takes the row's default destination when nothing is saved", () => {
    expect(toolOf([{ type: 'ASANA', connected: true, defaultProject: 'P9' }], 'asana').defaultProject).toBe('P9');
  });

  it('uses a row id when given and keeps the tool type for the key', () => {
    const tool = toolOf([{ id: 'row-17', type: 'JIRA', integrationType: 'JIRA', connected: true }], 'jira');
    expect(tool.id).toBe('row-17');
    expect(tool.integrationType).toBe('JIRA');
    expect(toolKeyOf(tool)).toBe('jira');
    // A row whose integrationType names another tool cannot send actions there.
    const confused = toolOf([{ id: 'row-18', type: 'JIRA', integrationType: 'asana' }], 'jira');
    expect(toolKeyOf(confused)).toBe('jira');
    expect(toolKeyOf({ id: 'wrike_placeholder', integrationType: '', name: '' })).toBe('wrike');
    expect(toolKeyOf({ id: 'row-1', integrationType: '', name: '' })).toBeNull();
  });

  it('skips bad rows and bad saved destinations, reporting them, never throwing', () => {
    const rows = [
      null,
      'ASANA',
      [],
      { type: 'BASECAMP', connected: true },
      { connected: true },
      { type: 42 },
      { type: 'NOTION', connected: true, userEmail: 'first@example.com', savedResources: 'many' },
      { type: 'notion', connected: false, userEmail: 'second@example.com' },
      {
        type: 'TRELLO',
        connected: true,
        credentials: [],
        savedResources: [null, { name: 'no id' }, saved('T1', 'Inbox')],
      },
    ];
    const { integrations, problems } = mapIntegrationRows(rows, NOW);
    expect(integrations).toHaveLength(9);
    const notion = integrations[1]!;
    expect(notion).toMatchObject({ status: 'connected', email: 'first@example.com', savedResources: [] });
    const trello = integrations[4]!;
    expect(trello.credentials).toEqual({});
    expect(trello.preferredProjects).toEqual([{ id: 'T1', name: 'Inbox' }]);
    expect(problems).toEqual([
      '6 row(s) of no known tool',
      '1 second row(s) for a tool',
      '2 unreadable saved destination(s) of trello',
    ]);
  });
});

describe('local changes and names', () => {
  const list = mapIntegrationRows([{ id: 'row-1', type: 'LINEAR', connected: true }], NOW).integrations;

  it.each([
    ['clickup', 'ClickUp'],
    ['CLICKUP', 'ClickUp'],
    ['row-1', 'Linear'],
    // The placeholder form names the tool even when its row carries a backend id.
    ['linear_placeholder', 'Linear'],
  ])('updates the tool matched by %j', (nameOrId, name) => {
    const next = patchIntegrations(list, nameOrId, { defaultProject: 'X' });
    expect(next.filter((tool) => tool.defaultProject === 'X').map((tool) => tool.name)).toEqual([name]);
  });

  it('changes nothing when nothing matches', () => {
    expect(patchIntegrations(list, 'basecamp', { status: 'connected' })).toBe(list);
    expect(patchIntegrations(list, 'row-2', { status: 'disconnected' })).toBe(list);
  });

  it.each([
    ['clickup_placeholder', list, 'ClickUp'],
    ['clickup_placeholder', [], 'ClickUp'],
    ['basecamp', [], 'Basecamp'],
    ['row-1', list, 'Linear'],
    ['NOTION', [], 'Notion'],
  ] as const)('prettifies %j', (nameOrId, tools, name) => {
    expect(prettifyIntegrationName(nameOrId, tools)).toBe(name);
  });
});
