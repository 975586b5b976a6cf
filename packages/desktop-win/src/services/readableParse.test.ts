import { describe, expect, it } from 'vitest';
import { PARSE_LIMITS, readableParse } from './readableParse';

const cut = (total: number) => `… [cut: ${total.toLocaleString('en-US')} characters in all]`;
const x = (length: number) => 'x'.repeat(length);

describe('readableParse', () => {
  it('keeps an ordinary parse as it came, field order included', () => {
    const parse = {
      status: 'In progress',
      title: 'Book the offsite',
      description: 'Second week of March',
      dueDate: '2026-03-09T00:00:00Z',
      tags: ['travel', 'team'],
      subtasks: ['Find a venue', { title: 'Ask finance', done: false }],
      custom: { estimate: 3, labels: ['q1'] },
    };
    const kept = readableParse(parse);
    expect(kept).toEqual(parse);
    expect(Object.keys(kept)).toEqual(Object.keys(parse));
  });

  it.each([
    [
      'a 30 MB description',
      { description: x(30_000_000) },
      ['description'],
      x(PARSE_LIMITS.description) + cut(30_000_000),
    ],
    ['a 5 MB title', { title: x(5_000_000) }, ['title'], x(PARSE_LIMITS.title) + cut(5_000_000)],
    ['a tool field', { status: x(2_000_000) }, ['status'], x(PARSE_LIMITS.text) + cut(2_000_000)],
    ['a tag', { tags: [x(50_000)] }, ['tags', 0], x(PARSE_LIMITS.text) + cut(50_000)],
    ['a subtask record title', { subtasks: [{ title: x(40_000) }] }, ['subtasks', 0, 'title'], x(1_000) + cut(40_000)],
    [
      'a nested tool field',
      { custom: { notes: { body: x(9_999) } } },
      ['custom', 'notes', 'body'],
      x(1_000) + cut(9_999),
    ],
  ])('cuts %s and says so in the text', (_name, parse, path, expected) => {
    let value: unknown = readableParse(parse);
    for (const step of path) value = (value as Record<string | number, unknown>)[step];
    expect(value).toBe(expected);
  });

  it('keeps the first items of a long list and ends it with the count of all', () => {
    const kept = readableParse({ tags: Array.from({ length: 5_000 }, (_, i) => `tag ${i}`) });
    const tags = kept.tags as string[];
    expect(tags).toHaveLength(PARSE_LIMITS.items + 1);
    expect(tags[PARSE_LIMITS.items - 1]).toBe(`tag ${PARSE_LIMITS.items - 1}`);
    expect(tags.at(-1)).toBe('… [cut: 5,000 items in all]');
  });

  it('says where values nest deeper than it follows', () => {
    const deep = { a: { b: { c: { d: { e: 'hidden' } } } } };
    expect(readableParse({ title: 'T', deep })).toEqual({
      title: 'T',
      deep: { a: { b: { c: { d: '… [cut: nested more than 4 levels deep]' } } } },
    });
  });

  it('reads the review fields first, however many fields come before them', () => {
    const parse: Record<string, unknown> = {};
    for (let i = 0; i < 5_000; i++) parse[`extra${i}`] = x(1_000);
    parse.title = 'Still here';
    parse.description = 'And this';
    const kept = readableParse(parse);
    expect(kept.title).toBe('Still here');
    expect(kept.description).toBe('And this');
    expect(Object.keys(kept).length).toBeLessThanOrEqual(PARSE_LIMITS.fields);
  });

  it.each([
    ['many long fields', Object.fromEntries(Array.from({ length: 500 }, (_, i) => [`f${i}`, x(5_000)]))],
    ['long lists of long texts', { tags: Array(1_000).fill(x(5_000)), subtasks: Array(1_000).fill({ t: x(5_000) }) }],
    ['lists within lists', { grid: Array(1_000).fill(Array(1_000).fill(Array(1_000).fill(x(100)))) }],
  ])('keeps the whole parse within its budget: %s', (_name, parse) => {
    expect(JSON.stringify(readableParse(parse)).length).toBeLessThan(PARSE_LIMITS.total * 1.2);
  });

  it('keeps a field named __proto__ as a field', () => {
    const parse = JSON.parse('{"title":"T","__proto__":{"polluted":true}}') as Record<string, unknown>;
    const kept = readableParse(parse);
    expect(Object.hasOwn(kept, '__proto__')).toBe(true);
    expect(({} as Record<string, unknown>).polluted).toBeUndefined();
  });
});
