/**
 * Field rules shared by the request schemas. Length limits apply to the text as received; trimming
 * and case changes come after them and before any pattern check.
 */
import { INTEGRATION_TYPES, OAUTH_INIT_SOURCES, SESSION_SOURCES, TASK_SOURCES } from './enums.js';
import { z } from './zod.js';

const EMAIL_PATTERN = /^[^\s@]+@[^\s@]+\.[^\s@]+$/;

/** A text whose absence and whose wrong type each have their own message. */
function text(missing: string, notText: string) {
  return z.string({ error: (issue) => (issue.input === undefined ? missing : notText) });
}

/** A required text of at least one character; `message` covers absent, empty and non-text values. */
export function nonEmptyText(message: string) {
  return z.string({ error: message }).min(1, { error: message, abort: true });
}

export const emailSchema = text('Email is required', 'Email must be a string')
  .min(1, { error: 'Email is required', abort: true })
  .max(254, { error: 'Email is too long', abort: true })
  .trim()
  .toLowerCase()
  .regex(EMAIL_PATTERN, { error: 'Provide a valid email address' });

/** Passwords are taken exactly as typed: surrounding spaces are part of them. */
export const passwordSchema = text('Password is required', 'Password must be a string').min(1, {
  error: 'Password is required',
  abort: true,
});

/** One-time tokens from e-mail links. Any non-empty text passes; the consumer checks the shape. */
export const tokenSchema = text('Token is required', 'Token must be a string')
  .min(1, { error: 'Token is required', abort: true })
  .trim();

/** Accepts a tool key in any case and gives the upper-case wire form. */
export const integrationTypeSchema = text('Integration type is required', 'Integration type must be a string')
  .trim()
  .toUpperCase()
  .pipe(z.enum(INTEGRATION_TYPES, { error: 'Integration type is required and must be enabled' }));

export const sessionSourceSchema = z.enum(SESSION_SOURCES);
export const oauthInitSourceSchema = z.enum(OAUTH_INIT_SOURCES);
export const taskSourceSchema = z.enum(TASK_SOURCES);

export const totpCodeSchema = z
  .string({ error: 'Code is required' })
  .trim()
  .regex(/^\d{6}$/, { error: 'Enter the 6-digit code' });

export const uuidSchema = z.uuid({ error: 'Must be a valid UUID' });

/** A field the user must fill with exactly `word` to confirm a destructive action. */
export function literalConfirm<const Word extends string>(word: Word) {
  return z.literal(word, { error: `Type ${word} to confirm` });
}
