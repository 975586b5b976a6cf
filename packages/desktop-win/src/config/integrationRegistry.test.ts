import { describe, expect, it } from 'vitest';
import {
  ENABLED_INTEGRATIONS,
  INTEGRATION_REGISTRY,
  getAllIntegrations,
  getFlags,
  getIntegrationGateLabel,
  getRegistryEntry,
  getResourceConfig,
  getVoiceHints,
  isIntegrationComingSoon,
  isIntegrationEnabled,
} from './integrationRegistry';
import { getIntegrationResourceConfig } from './integrationResources';

const where = 'Select your preferred';
// key, name, colour, container type, gated, primary, display name, singular, hierarchy, description,
// searchable, terminology, flag keys, follow-up keys, whether the mark comes from Simple Icons
const TOOLS = [
  [
    'asana',
    'Asana',
    '#f06a6a',
    'Projects',
    false,
    'projects',
    'Projects',
    'Project',
    'workspace project task',
    `${where} Asana projects for quick task creation`,
    true,
    { project: 'Project', section: 'Section', subtask: 'Subtask' },
    'project section subtask assignee dueDate priority',
    ['section'],
    true,
  ],
  [
    'notion',
    'Notion',
    '#000000',
    'Pages',
    false,
    'pages',
    'Pages & Databases',
    'Page/Database',
    'workspace database page',
    `${where} Notion pages and databases`,
    true,
    { page: 'Page', database: 'Database' },
    'page assignee dueDate reminder',
    [],
    true,
  ],
  [
    'todoist',
    'Todoist',
    '#E44332',
    'Projects',
    false,
    'projects',
    'Projects',
    'Project',
    'workspace project task',
    `${where} Todoist projects for task creation`,
    false,
    { project: 'Project', label: 'Label' },
    'project label assignee dueDate priority',
    [],
    true,
  ],
  [
    'clickup',
    'ClickUp',
    '#7B68EE',
    'Spaces',
    false,
    'lists',
    'Lists',
    'List',
    'team space folder list task',
    `${where} ClickUp lists for task creation`,
    true,
    { list: 'List', subtask: 'Subtask', status: 'Status' },
    'list assignee dueDate priority subtask status',
    [],
    true,
  ],
  [
    'trello',
    'Trello',
    '#0079BF',
    'Lists',
    false,
    'lists',
    'Lists',
    'List',
    'workspace board list card',
    `${where} Trello lists for task creation`,
    true,
    { board: 'Board', list: 'List', checklist: 'Checklist' },
    'board list label dueDate member checklist',
    ['list'],
    true,
  ],
  [
    'jira',
    'Jira',
    '#0052CC',
    'Projects',
    false,
    'projects',
    'Projects',
    'Project',
    'organization project issue',
    `${where} Jira projects for issue creation`,
    true,
    { project: 'Project', issueType: 'Issue Type', subtask: 'Sub-Task', status: 'Status' },
    'project issueType assignee dueDate priority status',
    ['issueType'],
    true,
  ],
  [
    'linear',
    'Linear',
    '#5E6AD2',
    'Teams',
    false,
    'teams',
    'Teams',
    'Team',
    'organization team issue',
    `${where} Linear teams for issue creation`,
    true,
    { team: 'Team', issue: 'Issue', subIssue: 'Sub-issue', state: 'Status' },
    'team assignee dueDate priority state',
    ['team'],
    true,
  ],
  [
    'monday',
    'Monday',
    '#FF3D57',
    'Boards',
    true,
    'boards',
    'Boards',
    'Board',
    'workspace board group item',
    `${where} Monday.com boards for item creation`,
    true,
    { board: 'Board', group: 'Group', item: 'Item', column: 'Column', subitem: 'Subitem' },
    'board group item column assignee status dueDate',
    ['group', 'status'],
    false,
  ],
  [
    'wrike',
    'Wrike',
    '#08CF65',
    'Folders',
    false,
    'projects',
    'Projects',
    'Project',
    'workspace folder project task',
    `${where} Wrike projects for task creation`,
    true,
    { folder: 'Folder' },
    'folder assignee dueDate priority',
    [],
    false,
  ],
] as const;

// tool, flag, type, value required, phrases, options
const FLAGS = [
  ['asana', 'project', 'project', true, ['add to project'], undefined],
  ['asana', 'section', 'section', true, ['add to section'], undefined],
  ['asana', 'subtask', 'subtask', false, ['include subtask'], undefined],
  ['asana', 'dueDate', 'date', true, ['due', 'set for'], undefined],
  ['asana', 'priority', 'enum', false, ['high priority', 'urgent', 'low priority'], ['high', 'medium', 'low']],
  ['notion', 'page', 'page', true, ['add to page', 'assign to page', 'add to database'], undefined],
  ['notion', 'reminder', 'date', true, ['remind me', 'set reminder'], undefined],
  ['todoist', 'label', 'label', true, ['add label', 'set label'], undefined],
  ['todoist', 'priority', 'enum', false, ['high priority', 'urgent', 'low priority'], ['1', '2', '3', '4']],
  ['clickup', 'list', 'list', true, ['add to list'], undefined],
  [
    'clickup',
    'priority',
    'enum',
    false,
    ['high priority', 'urgent', 'low priority'],
    ['urgent', 'high', 'normal', 'low'],
  ],
  ['clickup', 'subtask', 'subtask', false, ['add subtask'], undefined],
  ['clickup', 'status', 'status', true, ['set status'], undefined],
  ['trello', 'board', 'board', true, ['add to board'], undefined],
  ['trello', 'list', 'list', true, ['add to list', 'move to list'], undefined],
  ['trello', 'checklist', 'checklist', true, ['add checklist'], undefined],
  ['trello', 'dueDate', 'date', true, ['due', 'set due date'], undefined],
  ['jira', 'issueType', 'enum', true, ['bug', 'story', 'task'], ['bug', 'story', 'task', 'epic']],
  ['jira', 'priority', 'enum', false, ['high priority', 'urgent'], ['highest', 'high', 'medium', 'low', 'lowest']],
  ['jira', 'status', 'status', true, ['set status'], undefined],
  ['linear', 'team', 'team', true, ['add to team'], undefined],
  ['linear', 'priority', 'enum', false, ['urgent', 'high priority'], ['urgent', 'high', 'medium', 'low', 'none']],
  ['linear', 'state', 'status', true, ['set status'], undefined],
  ['monday', 'group', 'group', true, ['add to group', 'move to group'], undefined],
  ['monday', 'item', 'item', false, ['create item', 'new item'], undefined],
  ['monday', 'column', 'column', true, ['set column'], undefined],
  ['wrike', 'folder', 'folder', true, ['add to folder'], undefined],
  ['wrike', 'priority', 'enum', false, ['high priority', 'urgent', 'low priority'], ['high', 'normal', 'low']],
] as const;

function svgOf(address: string): string {
  expect(address.startsWith('data:image/svg+xml,')).toBe(true);
  return decodeURIComponent(address.slice('data:image/svg+xml,'.length));
}

describe('task-tool registry', () => {
  it.each(TOOLS.map((row) => ({ key: row[0], row })))('$key', ({ row }) => {
    const [
      key,
      name,
      color,
      containerType,
      gated,
      primary,
      displayName,
      singular,
      hierarchy,
      description,
      searchable,
      terminology,
      flagKeys,
      followUps,
      hasMark,
    ] = row;
    const entry = INTEGRATION_REGISTRY[key];
    expect(entry).toMatchObject({ name, brandColor: color, containerType, terminology });
    expect(entry.comingSoon === true).toBe(gated);
    expect(entry.gateLabel).toBe(gated ? 'Coming Soon' : undefined);
    expect(entry.resource).toEqual({
      primary,
      displayName,
      displayNameSingular: singular,
      hierarchy: hierarchy.split(' '),
      description,
      maxPreferred: 5,
      supportsSearch: searchable,
      supportsPagination: searchable,
    });
    expect(Object.keys(entry.flags).join(' ')).toBe(flagKeys);
    const assigneeKey = key === 'trello' ? 'member' : 'assignee';
    expect(entry.flags[assigneeKey]).toEqual({
      phrases: ['assign to'],
      requiresValue: false,
      type: 'user',
      defaultBehavior: 'assign_to_connected_user',
    });
    expect(entry.flags.dueDate).toMatchObject({ type: 'date', requiresValue: true });
    expect(entry.followUps.map((followUp) => followUp.missing)).toEqual(followUps);
    for (const followUp of entry.followUps) expect(followUp.question).toMatch(/\?$/);
    expect(entry.voiceHints).toEqual(getVoiceHints(key));
    expect(entry.voiceHints).toHaveLength(2);
    // The mark in the tool's colour, or a badge with its initial.
    const svg = svgOf(entry.icon);
    expect(svg).toContain(`fill="${color}"`);
    expect(svg.includes('<path')).toBe(hasMark);
    if (!hasMark) expect(svg).toContain(`>${name[0]}</text>`);
    for (const [tool, flag, type, requiresValue, phrases, options] of FLAGS.filter(([tool]) => tool === key)) {
      expect(INTEGRATION_REGISTRY[tool].flags[flag], `${tool}.${flag}`).toEqual({
        type,
        requiresValue,
        phrases,
        ...(options ? { options } : {}),
      });
    }
  });

  it('lists the nine tools in registry order, Monday eighth', () => {
    expect(ENABLED_INTEGRATIONS).toEqual(TOOLS.map(([key]) => key));
    const all = getAllIntegrations();
    expect(all.map((tool) => tool.name)).toEqual(TOOLS.map(([, name]) => name));
    expect(all[7]).toEqual({ name: 'Monday', icon: INTEGRATION_REGISTRY.monday.icon });
  });

  it.each([
    ['Asana', true],
    ['ASANA', true],
    ['asana', true],
    ['ClickUp', true],
    ['asana_placeholder', false],
    ['', false],
    ['toString', false],
    ['__proto__', false],
  ])('finds %j: %s', (name, found) => {
    expect(isIntegrationEnabled(name)).toBe(found);
    expect(getRegistryEntry(name) !== undefined).toBe(found);
    expect(getResourceConfig(name) !== undefined).toBe(found);
  });

  it('gives gates, flags, hints and resource settings by any spelling, and nothing for other names', () => {
    expect(Object.keys(getFlags('JIRA'))).toEqual([
      'project',
      'issueType',
      'assignee',
      'dueDate',
      'priority',
      'status',
    ]);
    expect(getFlags('basecamp')).toEqual({});
    expect(getVoiceHints('basecamp')).toEqual([]);
    for (const key of ENABLED_INTEGRATIONS) {
      expect(getIntegrationGateLabel(key)).toBe(key === 'monday' ? 'Coming Soon' : null);
      expect(isIntegrationComingSoon(key.toUpperCase())).toBe(key === 'monday');
    }
    expect(isIntegrationComingSoon('basecamp')).toBe(false);
    expect(getIntegrationResourceConfig('ClickUp')?.primary).toBe('lists');
  });
});

describe('tool logos on the page', () => {
  /** WCAG's relative luminance of a #rrggbb colour. */
  function luminance(hex: string): number {
    const [r, g, b] = [1, 3, 5].map((at) => {
      const channel = parseInt(hex.slice(at, at + 2), 16) / 255;
      return channel <= 0.03928 ? channel / 12.92 : ((channel + 0.055) / 1.055) ** 2.4;
    });
    return 0.2126 * r! + 0.7152 * g! + 0.0722 * b!;
  }
  const contrast = (a: string, b: string) => {
    const [light, dark] = [luminance(a), luminance(b)].sort((x, y) => y - x);
    return (light! + 0.05) / (dark! + 0.05);
  };
  // The darkest ground a logo is drawn on: the tiles and chips of the dark panels.
  const TILE = '#15131d';

  it.each(Object.entries(INTEGRATION_REGISTRY))(
    '%s: what its logo paints first stands out from the tile',
    (_key, entry) => {
      const svg = decodeURIComponent(entry.icon.replace(/^data:image\/svg\+xml,/, ''));
      const ground = /fill="(#[0-9a-fA-F]{6})"/.exec(svg)?.[1];
      expect(ground).toBeDefined();
      expect(contrast(ground!, TILE)).toBeGreaterThan(2);
    },
  );
});
