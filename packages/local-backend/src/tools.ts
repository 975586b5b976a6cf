/**
 * What the stand-in knows about each task tool: display data for the status rows, where its real
 * authorisation page lives (so the client's and the shell's URL checks see production-like
 * addresses), how its task links look, and a small catalogue of destinations.
 */
import type { IntegrationType } from './contracts.js';

/** A destination as the tool's API names it; tools differ in which members they use. */
export type ContainerWire = Record<string, string>;

export interface ToolInfo {
  key: string;
  name: string;
  brandColor: string;
  /** The kind of a saved destination. */
  resourceType: string;
  /**
   * The tool's real authorisation endpoint; absent when the backend hands out its own address for
   * the tool, on the backend host (which the shell's allow-list admits).
   */
  authorizeUrl?: string;
  /** Listed but not connectable yet. */
  gateLabel?: string;
  taskUrl(containerId: string, taskNumber: number): string;
  containers: ContainerWire[];
}

export const TOOLS: Record<IntegrationType, ToolInfo> = {
  ASANA: {
    key: 'asana',
    name: 'Asana',
    brandColor: '#f06a6a',
    resourceType: 'projects',
    authorizeUrl: 'https://app.asana.com/-/oauth_authorize',
    taskUrl: (container, n) => `https://app.asana.com/0/${container}/${1_200_000 + n}`,
    containers: [
      { gid: '1201', name: 'Marketing Launch' },
      { gid: '1202', name: 'Product Roadmap' },
      { gid: '1203', name: 'Personal Tasks' },
    ],
  },
  NOTION: {
    key: 'notion',
    name: 'Notion',
    brandColor: '#000000',
    resourceType: 'pages',
    authorizeUrl: 'https://api.notion.com/v1/oauth/authorize',
    taskUrl: (_container, n) => `https://www.notion.so/quorvane-local/task-${n}`,
    containers: [
      { databaseId: 'db-team-tasks', title: 'Team Tasks' },
      { databaseId: 'db-ideas', title: 'Ideas Backlog' },
      { id: 'page-meeting-notes', title: 'Meeting Notes' },
    ],
  },
  LINEAR: {
    key: 'linear',
    name: 'Linear',
    brandColor: '#5E6AD2',
    resourceType: 'teams',
    taskUrl: (_container, n) => `https://linear.app/quorvane-local/issue/QV-${n}`,
    containers: [
      { id: 'team-eng', name: 'Engineering' },
      { id: 'team-design', name: 'Design' },
      { id: 'team-ops', name: 'Operations' },
    ],
  },
  TODOIST: {
    key: 'todoist',
    name: 'Todoist',
    brandColor: '#E44332',
    resourceType: 'projects',
    authorizeUrl: 'https://todoist.com/oauth/authorize',
    taskUrl: (_container, n) => `https://app.todoist.com/app/task/${8_800_000 + n}`,
    containers: [
      { id: '2201', name: 'Inbox' },
      { id: '2202', name: 'Work' },
      { id: '2203', name: 'Errands' },
    ],
  },
  CLICKUP: {
    key: 'clickup',
    name: 'ClickUp',
    brandColor: '#7B68EE',
    resourceType: 'lists',
    authorizeUrl: 'https://app.clickup.com/api',
    taskUrl: (_container, n) => `https://app.clickup.com/t/qv${n}`,
    containers: [
      { id: '901', name: 'Sprint Backlog' },
      { id: '902', name: 'Bugs' },
      { id: '903', name: 'Content Calendar' },
    ],
  },
  TRELLO: {
    key: 'trello',
    name: 'Trello',
    brandColor: '#0079BF',
    resourceType: 'lists',
    authorizeUrl: 'https://trello.com/1/authorize',
    taskUrl: (_container, n) => `https://trello.com/c/qv${n}`,
    containers: [
      { id: 'list-todo', name: 'To Do' },
      { id: 'list-doing', name: 'Doing' },
      { id: 'list-done', name: 'Done' },
    ],
  },
  JIRA: {
    key: 'jira',
    name: 'Jira',
    brandColor: '#0052CC',
    resourceType: 'projects',
    authorizeUrl: 'https://auth.atlassian.com/authorize',
    taskUrl: (container, n) => `https://quorvane-local.atlassian.net/browse/${container}-${n}`,
    containers: [
      { id: 'QV', name: 'Quorvane' },
      { id: 'OPS', name: 'Operations' },
      { id: 'WEB', name: 'Website' },
    ],
  },
  MONDAY: {
    key: 'monday',
    name: 'Monday',
    brandColor: '#FF3D57',
    resourceType: 'boards',
    authorizeUrl: 'https://auth.monday.com/oauth2/authorize',
    gateLabel: 'Coming Soon',
    taskUrl: (container, n) => `https://quorvane-local.monday.com/boards/${container}/pulses/${n}`,
    containers: [{ id: '3301', name: 'Team Board' }],
  },
  WRIKE: {
    key: 'wrike',
    name: 'Wrike',
    brandColor: '#08CF65',
    resourceType: 'projects',
    authorizeUrl: 'https://login.wrike.com/oauth2/authorize/v4',
    taskUrl: (_container, n) => `https://www.wrike.com/open.htm?id=${4_400_000 + n}`,
    containers: [
      { id: 'IEAAA1', name: 'Client Projects' },
      { id: 'IEAAA2', name: 'Internal' },
      { id: 'IEAAA3', name: 'Marketing' },
    ],
  },
};

export function containerId(container: ContainerWire): string {
  return container.id ?? container.gid ?? container.databaseId ?? '';
}

export function containerName(container: ContainerWire): string {
  return container.name ?? container.title ?? '';
}

/** The identity providers for signing in to the service, with their real sign-in endpoints. */
export const IDENTITY_PROVIDERS = {
  google: { name: 'Google', authorizeUrl: 'https://accounts.google.com/o/oauth2/v2/auth' },
  microsoft: {
    name: 'Microsoft',
    authorizeUrl: 'https://login.microsoftonline.com/common/oauth2/v2.0/authorize',
  },
} as const;
export type IdentityProvider = keyof typeof IDENTITY_PROVIDERS;
