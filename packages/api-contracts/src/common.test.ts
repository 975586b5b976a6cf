import { describe, expect, it } from 'vitest';
import { emailSchema, integrationTypeSchema, passwordSchema, tokenSchema } from './index.js';

function messages(result: { success: boolean; error?: { issues: Array<{ message: string }> } }) {
  return result.error?.issues.map((issue) => issue.message) ?? [];
}

describe('emailSchema', () => {
  const paddedLongAddress = ` ${'a'.repeat(240)}@example.com  `;

  it.each([
    ['  Ada.Lovelace@Example.COM  ', 'ada.lovelace@example.com'],
    ['a@b.co', 'a@b.co'],
  ])('accepts %j as %j', (input, output) => {
    expect(emailSchema.parse(input)).toBe(output);
  });

  it.each([
    ['nothing', undefined, ['Email is required']],
    ['an empty text', '', ['Email is required']],
    ['a number', 42, ['Email must be a string']],
    ['null', null, ['Email must be a string']],
    ['only spaces', '     ', ['Provide a valid email address']],
    ['255 characters that trim to a valid address', paddedLongAddress, ['Email is too long']],
    ['no dot after the @', 'ada@example', ['Provide a valid email address']],
    ['two @', 'a@b@c.de', ['Provide a valid email address']],
    ['inner white space', 'ada lovelace@example.com', ['Provide a valid email address']],
  ])('refuses %s', (_, input, expected) => {
    expect(messages(emailSchema.safeParse(input))).toEqual(expected);
  });

  it('counts the length before trimming', () => {
    expect(paddedLongAddress).toHaveLength(255);
    expect(paddedLongAddress.trim().length).toBeLessThanOrEqual(254);
  });

  it('accepts exactly 254 characters', () => {
    const address = `${'a'.repeat(242)}@example.com`;
    expect(address).toHaveLength(254);
    expect(emailSchema.safeParse(address).success).toBe(true);
  });
});

describe('passwordSchema and tokenSchema', () => {
  it('keeps a password exactly as typed and trims a token', () => {
    expect(passwordSchema.parse('  secret ')).toBe('  secret ');
    expect(tokenSchema.parse(' abc123 ')).toBe('abc123');
  });

  it.each([
    [passwordSchema, undefined, 'Password is required'],
    [passwordSchema, '', 'Password is required'],
    [passwordSchema, 12345678, 'Password must be a string'],
    [tokenSchema, undefined, 'Token is required'],
    [tokenSchema, '', 'Token is required'],
    [tokenSchema, ['abc'], 'Token must be a string'],
  ])('refuses %#: %j with the message %j', (schema, input, message) => {
    expect(messages(schema.safeParse(input))).toEqual([message]);
  });
});

describe('integrationTypeSchema', () => {
  it.each([
    ['  asana ', 'ASANA'],
    ['ClickUp', 'CLICKUP'],
    ['WRIKE', 'WRIKE'],
  ])('gives %j as %j', (input, output) => {
    expect(integrationTypeSchema.parse(input)).toBe(output);
  });

  it.each([
    [undefined, 'Integration type is required'],
    [7, 'Integration type must be a string'],
    ['basecamp', 'Integration type is required and must be enabled'],
    ['', 'Integration type is required and must be enabled'],
  ])('refuses %j with %j', (input, message) => {
    expect(messages(integrationTypeSchema.safeParse(input))).toEqual([message]);
  });
});
