import { describe, expect, it } from 'vitest';
import { getVoiceHints, VOICE_HINTS } from './voiceHints';

const REGISTRY_ORDER = ['asana', 'notion', 'todoist', 'clickup', 'trello', 'jira', 'linear', 'monday', 'wrike'];

describe('voice hints', () => {
  it('holds two hints per tool in registry order, each a topic, a colon and a quoted example', () => {
    expect(Object.keys(VOICE_HINTS)).toEqual(REGISTRY_ORDER);
    for (const hints of Object.values(VOICE_HINTS)) {
      expect(hints).toHaveLength(2);
      for (const hint of hints) expect(hint).toMatch(/^[^:']+: '\.\.\.[^']+'/);
    }
  });

  it('keeps the exact texts', () => {
    expect(getVoiceHints('notion')).toEqual([
      "Specify pages/databases if possible: '...add this to my Weekly Sync database'.",
      "Mention properties: '...set the status property to In Progress'.",
    ]);
    expect(getVoiceHints('trello')[1]).toBe(
      "Add members: '...add member @username'. (Requires knowing the Trello username)",
    );
  });

  it('assigns in the examples only to addresses of a reserved domain', () => {
    for (const key of ['asana', 'clickup']) {
      expect(getVoiceHints(key)[0]).toMatch(/^Assign tasks: '\.\.\.assign .* to [a-z]+@example\.com'\.$/);
    }
  });

  it.each([
    ['asana', 2],
    ['Asana', 2],
    ['ASANA', 2],
    ['ClickUp', 2],
    ['asana_placeholder', 0],
    ['basecamp', 0],
    ['', 0],
    ['constructor', 0],
    ['__proto__', 0],
  ])('finds %j with %i hints', (name, count) => {
    expect(getVoiceHints(name)).toHaveLength(count);
  });
});
