/**
 * A parsed task cut to what the review can show and the kept capture can hold. The backend's parse
 * is open (any field, any JSON value), and an answer with a text of millions of characters froze the
 * page while the review laid it out, sent the whole of it with Create and overflowed the storage that
 * keeps a review for a reload. Every text is cut where a person stops reading, with the cut said in
 * the text itself (as the transcript's is); a list keeps its first items and ends with the count of
 * all; the whole parse keeps within one budget however its values nest.
 */
import { isRecord } from '../utils/isRecord';
import { readableText } from '../utils/readableText';
import type { ParsedTask } from './taskCreate';

export const PARSE_LIMITS = {
  /** A title is one line of the review and of the tool. */
  title: 500,
  /** As long as the transcript it may be replaced with. */
  description: 20_000,
  /** Every other text, at any depth: a tag, a subtask, a tool's own field. */
  text: 1_000,
  /** Items of one list (tags, subtasks); nobody speaks more in a minute. */
  items: 100,
  /** Fields of one record; past them, fields the review does not show are left out. */
  fields: 100,
  /** Records and lists inside the parse, one within another. */
  depth: 4,
  /** Characters of the whole parse: texts, field names, and one for each other value. */
  total: 100_000,
} as const;

/** The review's own fields: read first, so nothing before them in the answer can spend their room. */
const REVIEW_FIELDS = ['title', 'description', 'dueDate', 'assignee', 'priority', 'tags', 'subtasks'];

const TOO_DEEP = `… [cut: nested more than ${PARSE_LIMITS.depth} levels deep]`;

/** The characters still to spend on the parse. */
interface Budget {
  left: number;
}

function readableString(text: string, limit: number, budget: Budget): string {
  const kept = readableText(text, Math.max(0, Math.min(limit, budget.left)));
  budget.left -= kept.length;
  return kept;
}

function readableValue(value: unknown, textLimit: number, depth: number, budget: Budget): unknown {
  if (typeof value === 'string') return readableString(value, textLimit, budget);
  if (!Array.isArray(value) && !isRecord(value)) {
    budget.left -= 1;
    return value;
  }
  if (depth > PARSE_LIMITS.depth) {
    budget.left -= TOO_DEEP.length;
    return TOO_DEEP;
  }
  return Array.isArray(value) ? readableList(value, depth, budget) : readableRecord(value, [], depth, budget);
}

function readableList(list: readonly unknown[], depth: number, budget: Budget): unknown[] {
  const kept: unknown[] = [];
  while (kept.length < list.length && kept.length < PARSE_LIMITS.items && budget.left > 0) {
    kept.push(readableValue(list[kept.length], PARSE_LIMITS.text, depth + 1, budget));
  }
  if (kept.length < list.length) kept.push(`… [cut: ${list.length.toLocaleString('en-US')} items in all]`);
  return kept;
}

function textLimitOf(field: string, depth: number): number {
  if (depth > 0) return PARSE_LIMITS.text;
  if (field === 'title') return PARSE_LIMITS.title;
  if (field === 'description') return PARSE_LIMITS.description;
  return PARSE_LIMITS.text;
}

function readableRecord(
  record: Record<string, unknown>,
  first: readonly string[],
  depth: number,
  budget: Budget,
): Record<string, unknown> {
  const fields = Object.keys(record);
  const order = first.filter((field) => Object.hasOwn(record, field));
  for (const field of fields) {
    if (order.length >= PARSE_LIMITS.fields) break;
    if (!first.includes(field)) order.push(field);
  }
  const kept = new Map<string, unknown>();
  for (const field of order) {
    if (budget.left <= 0) break;
    budget.left -= field.length;
    kept.set(field, readableValue(record[field], textLimitOf(field, depth), depth + 1, budget));
  }
  // Built from entries in the answer's own order, so a field named `__proto__` stays a field.
  return Object.fromEntries(fields.flatMap((field) => (kept.has(field) ? [[field, kept.get(field)]] : [])));
}

/** The parse as the review shows it, sends it and keeps it: the answer's own when it is small. */
export function readableParse(parse: ParsedTask): ParsedTask {
  return readableRecord(parse, REVIEW_FIELDS, 0, { left: PARSE_LIMITS.total });
}
