import type { EnabledIntegrationType } from '../../config/integrationRegistry';
import { toolKeyOf } from '../../services/toolKey';

/** What one destination of each tool is called, by registry key. */
const CONTAINER_NOUN: Readonly<Record<EnabledIntegrationType, string>> = {
  asana: 'project',
  notion: 'database',
  todoist: 'project',
  clickup: 'list',
  trello: 'board',
  jira: 'project',
  monday: 'board',
  wrike: 'folder',
  linear: 'team',
};

/** The noun for one destination of the tool shown as `integrationName`; "destination" for any other. */
export function containerNoun(integrationName?: string | null): string {
  const key = toolKeyOf(integrationName);
  return (key !== null ? CONTAINER_NOUN[key] : undefined) ?? 'destination';
}

/** The picker's fixed texts for one tool; without a tool name they speak of destinations. */
export function pickerTexts(integrationName?: string | null) {
  const noun = containerNoun(integrationName);
  const subject = integrationName ? `${integrationName} ${noun}` : null;
  return {
    placeholder: subject ? `Select ${subject}` : 'Select destination',
    loading: subject ? `Loading ${subject}s...` : 'Loading destinations...',
    empty: subject ? `No ${subject}s found.` : 'No destinations found.',
    noMatch: (search: string) => `No matches for "${search}". Try a different term.`,
  };
}
