import { describe, expect, it } from 'vitest';
import { findAuthLink, linkFromPageQuery, MAX_TOKEN_LENGTH, parseTokenFromUrl } from './authLinks';

const HEX = 'a1b2c3d4'.repeat(8);

describe('parseTokenFromUrl', () => {
  it.each([
    [
      'the first word is the host, so a path token after it is none',
      'quorvane://reset-password/abc',
      'reset-password',
      null,
    ],
    ['a query token', `quorvane://reset-password?token=${HEX}`, 'reset-password', HEX],
    ['a query token is query-decoded', 'quorvane://reset-password?token=a%2Bb+c%2F', 'reset-password', 'a+b c/'],
    [
      'a path token after any host, later pieces ignored',
      'quorvane://app/verify-email/tok/more',
      'verify-email',
      'tok',
    ],
    ['a path token without a host', 'quorvane:///verify-email/tok', 'verify-email', 'tok'],
    ['a path token is taken as written', 'quorvane://app/verify-email/a%2Fb+c', 'verify-email', 'a%2Fb+c'],
    ['an empty query token falls back to the path', 'quorvane://app/verify-email/tok?token=', 'verify-email', 'tok'],
    ['the prefix is compared case-sensitively', 'quorvane://app/Verify-Email/tok', 'verify-email', null],
    ['a single path piece', 'quorvane://app/verify-email', 'verify-email', null],
    ['another first piece', 'quorvane://app/other/verify-email', 'verify-email', null],
    ['text that is no URL', 'verify-email tok', 'verify-email', null],
    ['an empty text', '', 'verify-email', null],
    [
      'an https link from the web portal',
      `https://app.quorvane.com/reset-password?token=${HEX}`,
      'reset-password',
      HEX,
    ],
  ])('%s', (_case, url, prefix, expected) => {
    expect(parseTokenFromUrl(url, prefix)).toBe(expected);
  });

  it('reads broken percent-encoding without throwing', () => {
    expect(parseTokenFromUrl('quorvane://verify-email?token=%E0%A4%A%zz', 'verify-email')).toBe('\uFFFD%A%zz');
    expect(parseTokenFromUrl('quorvane://app/verify-email/%E0%A4%A%zz', 'verify-email')).toBe('%E0%A4%A%zz');
  });
});

describe('findAuthLink', () => {
  it.each([
    ['a list of no usable link', ['quorvane://oauth/asana/done?status=ok', 'quorvane://reset-password/abc'], null],
    [
      'a reset link without a token, then a verification link with one',
      ['quorvane://reset-password', 'quorvane://verify-email?token=v1'],
      { kind: 'verify-email', token: 'v1' },
    ],
    [
      'a URL naming both words is tested for a reset token first',
      ['quorvane://app/verify-email/v1?token=r1&then=reset-password'],
      { kind: 'reset-password', token: 'r1' },
    ],
    [
      'a URL naming both words without a reset token is a verification link',
      ['quorvane://app/verify-email/v1?from=reset-password'],
      { kind: 'verify-email', token: 'v1' },
    ],
    [
      'the first usable URL wins',
      ['quorvane://verify-email?token=v1', 'quorvane://reset-password?token=r1'],
      { kind: 'verify-email', token: 'v1' },
    ],
    [
      'an over-long token makes the link unusable',
      [`quorvane://verify-email?token=${'f'.repeat(1 << 20)}`],
      { kind: 'verify-email', token: null },
    ],
    [
      'a token at the bound is usable',
      [`quorvane://app/reset-password/${'f'.repeat(MAX_TOKEN_LENGTH)}`],
      { kind: 'reset-password', token: 'f'.repeat(MAX_TOKEN_LENGTH) },
    ],
  ])('%s', (_case, urls, expected) => {
    expect(findAuthLink(urls)).toEqual(expected);
  });
});

describe('linkFromPageQuery', () => {
  it.each([
    ['?token=t1&action=reset-password', { kind: 'reset-password', token: 't1' }],
    ['?action=verify-email&token=a%20b', { kind: 'verify-email', token: 'a b' }],
    ['?token=&action=verify-email', null],
    ['?token=t1&action=sign-in', null],
    ['?token=t1', null],
    ['', null],
    [`?action=verify-email&token=${'9'.repeat(MAX_TOKEN_LENGTH + 1)}`, { kind: 'verify-email', token: null }],
  ])('%j', (search, expected) => {
    expect(linkFromPageQuery(search)).toEqual(expected);
  });
});
