/**
 * The one static table of the task tools the client knows, in registry order. Every list of tools is
 * built from it and keeps that order. Lookups take a name in any letter case: a key (`clickup`), a
 * display name ("ClickUp") or a wire type (`CLICKUP`) all find the same entry.
 */
import type { IntegrationResourceConfig } from './integrationResources';
import { TOOL_MARKS, letterBadgeIcon, markIcon, markOnLightIcon } from './toolIcons';
import { VOICE_HINTS, getVoiceHints } from './voiceHints';

type IntegrationFlagType =
  | 'project'
  | 'section'
  | 'subtask'
  | 'user'
  | 'date'
  | 'enum'
  | 'page'
  | 'label'
  | 'list'
  | 'status'
  | 'board'
  | 'checklist'
  | 'team'
  | 'group'
  | 'item'
  | 'column'
  | 'folder';

/** A field the voice parser fills, with the phrases that trigger it. */
export interface IntegrationFlag {
  phrases: readonly string[];
  /** The phrase must be followed by a value. */
  requiresValue: boolean;
  type: IntegrationFlagType;
  defaultBehavior?: string;
  /** The allowed values of an `enum` flag, in display order. */
  options?: readonly string[];
}

/** A question to ask when the flag `missing` was not filled. */
interface IntegrationFollowUp {
  missing: string;
  question: string;
}

interface IntegrationRegistryEntry {
  name: string;
  /** An image address of the tool's mark. */
  icon: string;
  brandColor: string;
  /** Plural label of the tool's top container kind. */
  containerType: string;
  resource: IntegrationResourceConfig;
  terminology: Readonly<Record<string, string>>;
  /** Keyed by the parsed field's name; the insertion order is the display order. */
  flags: Readonly<Record<string, IntegrationFlag>>;
  followUps: readonly IntegrationFollowUp[];
  voiceHints: readonly string[];
  /** Listed, but cannot be connected yet. */
  comingSoon?: boolean;
  gateLabel?: string;
}

const assignee: IntegrationFlag = {
  phrases: ['assign to'],
  requiresValue: false,
  type: 'user',
  defaultBehavior: 'assign_to_connected_user',
};
const dueDate: IntegrationFlag = { phrases: ['due', 'set due date'], requiresValue: true, type: 'date' };
const priorityPhrases = ['high priority', 'urgent', 'low priority'];

function flag(
  type: IntegrationFlagType,
  requiresValue: boolean,
  phrases: string[],
  options?: string[],
): IntegrationFlag {
  return options ? { phrases, requiresValue, type, options } : { phrases, requiresValue, type };
}

function resource(
  primary: string,
  displayName: string,
  displayNameSingular: string,
  hierarchy: string[],
  description: string,
  searchable = true,
): IntegrationResourceConfig {
  return {
    primary,
    displayName,
    displayNameSingular,
    hierarchy,
    description,
    maxPreferred: 5,
    supportsSearch: searchable,
    supportsPagination: searchable,
  };
}

const registry = {
  asana: {
    name: 'Asana',
    icon: markIcon(TOOL_MARKS.asana, '#f06a6a'),
    brandColor: '#f06a6a',
    containerType: 'Projects',
    resource: resource(
      'projects',
      'Projects',
      'Project',
      ['workspace', 'project', 'task'],
      'Select your preferred Asana projects for quick task creation',
    ),
    terminology: { project: 'Project', section: 'Section', subtask: 'Subtask' },
    flags: {
      project: flag('project', true, ['add to project']),
      section: flag('section', true, ['add to section']),
      subtask: flag('subtask', false, ['include subtask']),
      assignee,
      dueDate: { ...dueDate, phrases: ['due', 'set for'] },
      priority: flag('enum', false, priorityPhrases, ['high', 'medium', 'low']),
    },
    followUps: [{ missing: 'section', question: 'Do you want to place this in a specific section?' }],
    voiceHints: VOICE_HINTS.asana,
  },
  notion: {
    name: 'Notion',
    icon: markOnLightIcon(TOOL_MARKS.notion, '#000000'),
    brandColor: '#000000',
    containerType: 'Pages',
    resource: resource(
      'pages',
      'Pages & Databases',
      'Page/Database',
      ['workspace', 'database', 'page'],
      'Select your preferred Notion pages and databases',
    ),
    terminology: { page: 'Page', database: 'Database' },
    flags: {
      page: flag('page', true, ['add to page', 'assign to page', 'add to database']),
      assignee,
      dueDate,
      reminder: flag('date', true, ['remind me', 'set reminder']),
    },
    followUps: [],
    voiceHints: VOICE_HINTS.notion,
  },
  todoist: {
    name: 'Todoist',
    icon: markIcon(TOOL_MARKS.todoist, '#E44332'),
    brandColor: '#E44332',
    containerType: 'Projects',
    resource: resource(
      'projects',
      'Projects',
      'Project',
      ['workspace', 'project', 'task'],
      'Select your preferred Todoist projects for task creation',
      false,
    ),
    terminology: { project: 'Project', label: 'Label' },
    flags: {
      project: flag('project', true, ['add to project']),
      label: flag('label', true, ['add label', 'set label']),
      assignee,
      dueDate,
      priority: flag('enum', false, priorityPhrases, ['1', '2', '3', '4']),
    },
    followUps: [],
    voiceHints: VOICE_HINTS.todoist,
  },
  clickup: {
    name: 'ClickUp',
    icon: markIcon(TOOL_MARKS.clickup, '#7B68EE'),
    brandColor: '#7B68EE',
    containerType: 'Spaces',
    resource: resource(
      'lists',
      'Lists',
      'List',
      ['team', 'space', 'folder', 'list', 'task'],
      'Select your preferred ClickUp lists for task creation',
    ),
    terminology: { list: 'List', subtask: 'Subtask', status: 'Status' },
    flags: {
      list: flag('list', true, ['add to list']),
      assignee,
      dueDate,
      priority: flag('enum', false, priorityPhrases, ['urgent', 'high', 'normal', 'low']),
      subtask: flag('subtask', false, ['add subtask']),
      status: flag('status', true, ['set status']),
    },
    followUps: [],
    voiceHints: VOICE_HINTS.clickup,
  },
  trello: {
    name: 'Trello',
    icon: markIcon(TOOL_MARKS.trello, '#0079BF'),
    brandColor: '#0079BF',
    containerType: 'Lists',
    resource: resource(
      'lists',
      'Lists',
      'List',
      ['workspace', 'board', 'list', 'card'],
      'Select your preferred Trello lists for task creation',
    ),
    terminology: { board: 'Board', list: 'List', checklist: 'Checklist' },
    flags: {
      board: flag('board', true, ['add to board']),
      list: flag('list', true, ['add to list', 'move to list']),
      label: flag('label', true, ['add label', 'set label']),
      dueDate,
      member: assignee,
      checklist: flag('checklist', true, ['add checklist']),
    },
    followUps: [{ missing: 'list', question: 'Which list should I add this to?' }],
    voiceHints: VOICE_HINTS.trello,
  },
  jira: {
    name: 'Jira',
    icon: markIcon(TOOL_MARKS.jira, '#0052CC'),
    brandColor: '#0052CC',
    containerType: 'Projects',
    resource: resource(
      'projects',
      'Projects',
      'Project',
      ['organization', 'project', 'issue'],
      'Select your preferred Jira projects for issue creation',
    ),
    terminology: { project: 'Project', issueType: 'Issue Type', subtask: 'Sub-Task', status: 'Status' },
    flags: {
      project: flag('project', true, ['add to project']),
      issueType: flag('enum', true, ['bug', 'story', 'task'], ['bug', 'story', 'task', 'epic']),
      assignee,
      dueDate,
      priority: flag('enum', false, ['high priority', 'urgent'], ['highest', 'high', 'medium', 'low', 'lowest']),
      status: flag('status', true, ['set status']),
    },
    followUps: [{ missing: 'issueType', question: 'What type of Jira issue is this? Bug, Story, or Task?' }],
    voiceHints: VOICE_HINTS.jira,
  },
  linear: {
    name: 'Linear',
    icon: markIcon(TOOL_MARKS.linear, '#5E6AD2'),
    brandColor: '#5E6AD2',
    containerType: 'Teams',
    resource: resource(
      'teams',
      'Teams',
      'Team',
      ['organization', 'team', 'issue'],
      'Select your preferred Linear teams for issue creation',
    ),
    terminology: { team: 'Team', issue: 'Issue', subIssue: 'Sub-issue', state: 'Status' },
    flags: {
      team: flag('team', true, ['add to team']),
      assignee,
      dueDate,
      priority: flag('enum', false, ['urgent', 'high priority'], ['urgent', 'high', 'medium', 'low', 'none']),
      state: flag('status', true, ['set status']),
    },
    followUps: [{ missing: 'team', question: 'Which Linear team should this go to?' }],
    voiceHints: VOICE_HINTS.linear,
  },
  monday: {
    name: 'Monday',
    icon: letterBadgeIcon('Monday', '#FF3D57'),
    brandColor: '#FF3D57',
    containerType: 'Boards',
    resource: resource(
      'boards',
      'Boards',
      'Board',
      ['workspace', 'board', 'group', 'item'],
      'Select your preferred Monday.com boards for item creation',
    ),
    terminology: { board: 'Board', group: 'Group', item: 'Item', column: 'Column', subitem: 'Subitem' },
    flags: {
      board: flag('board', true, ['add to board']),
      group: flag('group', true, ['add to group', 'move to group']),
      item: flag('item', false, ['create item', 'new item']),
      column: flag('column', true, ['set column']),
      assignee,
      status: flag('status', true, ['set status']),
      dueDate,
    },
    followUps: [
      { missing: 'group', question: 'Which group should this be placed in on Monday.com?' },
      { missing: 'status', question: 'Do you want to set a status for this item?' },
    ],
    voiceHints: VOICE_HINTS.monday,
    comingSoon: true,
    gateLabel: 'Coming Soon',
  },
  wrike: {
    name: 'Wrike',
    icon: letterBadgeIcon('Wrike', '#08CF65'),
    brandColor: '#08CF65',
    containerType: 'Folders',
    resource: resource(
      'projects',
      'Projects',
      'Project',
      ['workspace', 'folder', 'project', 'task'],
      'Select your preferred Wrike projects for task creation',
    ),
    terminology: { folder: 'Folder' },
    flags: {
      folder: flag('folder', true, ['add to folder']),
      assignee,
      dueDate,
      priority: flag('enum', false, priorityPhrases, ['high', 'normal', 'low']),
    },
    followUps: [],
    voiceHints: VOICE_HINTS.wrike,
  },
} as const satisfies Record<string, IntegrationRegistryEntry>;

export type EnabledIntegrationType = keyof typeof registry;

/** Constant for the life of the program: nothing may write to it. */
export const INTEGRATION_REGISTRY: Readonly<Record<EnabledIntegrationType, IntegrationRegistryEntry>> = registry;

/** The nine keys in registry order. */
export const ENABLED_INTEGRATIONS = Object.keys(registry) as readonly EnabledIntegrationType[];

/** True when the lower-cased name is a registry key; a state id with its placeholder suffix is not. */
export function isIntegrationEnabled(name: string): boolean {
  return Object.hasOwn(registry, name.toLowerCase());
}

/** The registry key of a name in any letter case, or null. */
export function toRegistryKey(name: string): EnabledIntegrationType | null {
  const key = name.toLowerCase();
  return Object.hasOwn(registry, key) ? (key as EnabledIntegrationType) : null;
}

export function getRegistryEntry(name: string): IntegrationRegistryEntry | undefined {
  const key = toRegistryKey(name);
  return key ? INTEGRATION_REGISTRY[key] : undefined;
}

export function isIntegrationComingSoon(name: string): boolean {
  return getRegistryEntry(name)?.comingSoon === true;
}

export function getIntegrationGateLabel(name: string): string | null {
  return getRegistryEntry(name)?.gateLabel ?? null;
}

/** The destination settings of a registry tool; undefined for any other name. */
export function getResourceConfig(name: string): IntegrationResourceConfig | undefined {
  return getRegistryEntry(name)?.resource;
}

interface RegistryListing {
  name: string;
  icon: string;
}

export function getAllIntegrations(): RegistryListing[] {
  return ENABLED_INTEGRATIONS.map((key) => ({ name: registry[key].name, icon: registry[key].icon }));
}

const NO_FLAGS: Readonly<Record<string, IntegrationFlag>> = Object.freeze({});

export function getFlags(name: string): Readonly<Record<string, IntegrationFlag>> {
  return getRegistryEntry(name)?.flags ?? NO_FLAGS;
}

export { getVoiceHints };
