/** What the review dialog shows of a parse: labels, per-tool fields and the subtask note. */
import { getFlags, type IntegrationFlag } from '../../config/integrationRegistry';
import { subtaskText } from '../../services/taskCreate';

export const PRIORITY_OPTIONS = ['low', 'medium', 'high'] as const;

/** Registry flags the dialog shows elsewhere or not at all. */
const SKIP_FLAGS: ReadonlySet<string> = new Set([
  'project',
  'section',
  'board',
  'list',
  'group',
  'folder',
  'page',
  'column',
  'item',
  'checklist',
  'subtask',
  'dueDate',
  'assignee',
  'priority',
]);

/** `issueType` → "Issue Type". */
export function formatLabel(key: string): string {
  const spaced = key.replace(/([A-Z])/g, ' $1');
  return spaced.charAt(0).toUpperCase() + spaced.slice(1);
}

export function capitalise(text: string): string {
  return text.charAt(0).toUpperCase() + text.slice(1);
}

const SUBTASK_FATE: Readonly<Record<string, string>> = {
  notion: 'Sent as checkbox to-do blocks inside the page.',
  trello: 'Sent as a checklist on the card.',
  clickup: 'Sent as native subtasks under the task.',
  asana: 'Sent as native subtasks under the task.',
  wrike: 'Sent as native subtasks under the task.',
  todoist: 'Sent as native sub-tasks under the parent task.',
  jira: 'Sent as a checklist in the issue description.',
  monday: 'Sent as subitems under the item.',
  linear: 'Linear has no subtasks — these will be skipped.',
};

export function subtaskFateLabel(toolKey: string): string {
  const key = toolKey.toLowerCase();
  const note = Object.hasOwn(SUBTASK_FATE, key) ? SUBTASK_FATE[key] : undefined;
  return note ?? 'Sent alongside the task.';
}

/** A field's value as editable text: texts as they are, numbers and booleans spelled; else null. */
export function fieldText(value: unknown): string | null {
  if (typeof value === 'string') return value;
  if (typeof value === 'number' || typeof value === 'boolean') return String(value);
  return null;
}

/** Shown while the value is some text other than the empty one. */
export function hasText(value: unknown): boolean {
  const text = fieldText(value);
  return text !== null && text !== '';
}

/** The calendar date of an ISO 8601 date or date-time: the part before the first "T". */
export function datePart(value: unknown): string {
  return (fieldText(value) ?? '').split('T')[0] ?? '';
}

export interface ToolField {
  key: string;
  label: string;
  flag: IntegrationFlag;
  value: unknown;
}

/** The tool's own fields that the parse holds a value for, in the registry's order. */
export function toolFields(toolKey: string, parse: Record<string, unknown>): ToolField[] {
  return Object.entries(getFlags(toolKey)).flatMap(([key, flag]) => {
    if (SKIP_FLAGS.has(key) || !Object.hasOwn(parse, key)) return [];
    const value = parse[key];
    if (value === undefined || value === null || value === '') return [];
    return [{ key, label: formatLabel(key), flag, value }];
  });
}

/** The subtasks as the dialog lists them (and the create request sends them). */
export function subtaskLines(subtasks: readonly unknown[]): string[] {
  return subtasks.map(subtaskText);
}
