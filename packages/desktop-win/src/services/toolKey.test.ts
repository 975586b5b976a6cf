import { describe, expect, it } from 'vitest';
import { ENABLED_INTEGRATIONS, INTEGRATION_REGISTRY } from '../config/integrationRegistry';
import { placeholderId, toolKeyOf, type ToolRow } from './toolKey';

/** Every shape a row of one tool arrives in, and every way a text names it. */
function shapesOf(key: (typeof ENABLED_INTEGRATIONS)[number]): [string, ToolRow | string][] {
  const name = INTEGRATION_REGISTRY[key].name;
  const wire = key.toUpperCase();
  return [
    ['wire row without id', { type: wire, connected: true } as ToolRow],
    ['wire row with a backend id', { id: `row-u1-${key}`, type: wire }],
    ['wire row with only integrationType', { id: 'row-9', integrationType: ` ${name.toLowerCase()} ` }],
    ['client record with a backend id', { id: `row-u1-${key}`, integrationType: wire, name }],
    ['client record, placeholder row', { id: placeholderId(key), integrationType: key, name }],
    ['client record with an empty type', { id: 'row-3', integrationType: '', name }],
    ['placeholder row with nothing else', { id: placeholderId(key), integrationType: '', name: '' }],
    ['key', key],
    ['display name', name],
    ['wire type', wire],
    ['odd case and spaces', `  ${name.toUpperCase()}\t`],
    ['placeholder id', placeholderId(key)],
    ['placeholder id in odd case', ` ${placeholderId(key).toUpperCase()} `],
  ];
}

describe('toolKeyOf', () => {
  const cases = ENABLED_INTEGRATIONS.flatMap((key) => shapesOf(key).map(([shape, ref]) => [key, shape, ref] as const));

  it.each(cases)('%s from a %s', (key, _shape, ref) => {
    expect(toolKeyOf(ref)).toBe(key);
  });

  it.each(ENABLED_INTEGRATIONS)('%s from its backend-assigned row id, through the listed rows', (key) => {
    const listed = ENABLED_INTEGRATIONS.map((other) => ({
      id: `row-u1-${other}`,
      integrationType: other.toUpperCase(),
    }));
    expect(toolKeyOf(`row-u1-${key}`, listed)).toBe(key);
    // The id alone says nothing about the tool.
    expect(toolKeyOf(`row-u1-${key}`)).toBeNull();
  });

  it.each([
    ['an unknown tool', 'basecamp'],
    ['an unknown placeholder', 'basecamp_placeholder'],
    ['an empty text', ''],
    ['blanks', '   '],
    ['a row with no tool in it', { id: 'row-1', integrationType: '', name: '' }],
    ['a row of wrong types', { id: 7, type: null, integrationType: ['ASANA'], name: {} }],
    ['a suffix without a tool', '_placeholder'],
    ['a name inside a longer text', 'asana2'],
    ['nothing', null],
  ] as const)('gives null for %s', (_what, ref) => {
    expect(toolKeyOf(ref as ToolRow | string | null)).toBeNull();
  });

  it('takes the type before a name that names another tool', () => {
    expect(toolKeyOf({ id: 'row-1', type: 'JIRA', integrationType: 'asana', name: 'Notion' })).toBe('jira');
  });
});
