/**
 * Example phrasings the voice tips dialog shows for each task tool, keyed by the lower-case tool key
 * and kept in registry order. The assignment examples use addresses of the reserved example.com domain.
 */
export const VOICE_HINTS = {
  asana: [
    "Assign tasks: '...assign this to jordan@example.com'.",
    "Add to specific projects already loaded: '...put this in the Marketing Campaign project'.",
  ],
  notion: [
    "Specify pages/databases if possible: '...add this to my Weekly Sync database'.",
    "Mention properties: '...set the status property to In Progress'.",
  ],
  todoist: ["Add labels: '...add the label urgent'.", "Set priority: '...set priority 1'."],
  clickup: ["Assign tasks: '...assign it to teammate@example.com'.", "Set priority: '...set priority urgent'."],
  trello: [
    "Specify board/list: '...add to the Ideas board in the Backlog list'.",
    "Add members: '...add member @username'. (Requires knowing the Trello username)",
  ],
  jira: ["Mention issue type: '...create a Bug report'.", "Set priority: '...set priority Highest'."],
  linear: ["Specify team: '...add to the Engineering team'.", "Set priority: '...mark as urgent'."],
  monday: [
    "Specify board/group: '...add to the Project Alpha board in the Planning group'.",
    "Update status columns: '...set the status column to Working on it'.",
  ],
  wrike: ["Specify folder/project: '...put this in the Design folder'.", "Set status: '...set status to In Progress'."],
} as const satisfies Record<string, readonly string[]>;

const NONE: readonly string[] = [];

/** The hints of a tool named in any letter case (key, display name or wire type); none for other names. */
export function getVoiceHints(name: string): readonly string[] {
  const key = name.toLowerCase();
  return Object.hasOwn(VOICE_HINTS, key) ? VOICE_HINTS[key as keyof typeof VOICE_HINTS] : NONE;
}
