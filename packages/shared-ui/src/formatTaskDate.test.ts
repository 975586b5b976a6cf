import { describe, expect, it } from 'vitest';
import { formatTaskDate } from './formatTaskDate.js';

const NOW = new Date('2026-06-01T12:00:00Z');
const ago = (ms: number) => new Date(NOW.getTime() - ms).toISOString();
const SECOND = 1000;
const MINUTE = 60 * SECOND;
const HOUR = 60 * MINUTE;
const DAY = 24 * HOUR;

describe('formatTaskDate compact', () => {
  it.each([
    ['59 seconds', ago(59 * SECOND), 'just now'],
    ['60 seconds', ago(60 * SECOND), '1m ago'],
    ['59 minutes', ago(59 * MINUTE), '59m ago'],
    ['60 minutes', ago(60 * MINUTE), '1h ago'],
    ['23 h 59 min', ago(23 * HOUR + 59 * MINUTE), '23h ago'],
    ['24 hours', ago(DAY), '1d ago'],
    ['6 d 23 h', ago(6 * DAY + 23 * HOUR), '6d ago'],
    ['the future', new Date(NOW.getTime() + HOUR).toISOString(), 'just now'],
  ])('%s ago reads %j', (_, value, expected) => {
    expect(formatTaskDate(value, 'compact', { now: NOW })).toBe(expected);
  });

  it('is the default mode', () => {
    expect(formatTaskDate(ago(5 * MINUTE), undefined, { now: NOW })).toBe('5m ago');
  });

  // Seven days and more: the short date in the user's locale and zone.
  it.each([
    ['en-US', 'America/New_York', 'May 6'],
    ['en-US', 'America/Los_Angeles', 'May 6'],
    ['en-GB', 'Europe/London', '6 May'],
    ['de-DE', 'Europe/Berlin', '6. Mai'],
    ['en-AU', 'Australia/Sydney', '7 May'],
    ['ja-JP', 'Asia/Tokyo', '5月7日'],
  ])('a week old in %s, %s reads %j', (locale, timeZone, expected) => {
    expect(formatTaskDate('2026-05-06T18:14:00Z', 'compact', { now: NOW, locale, timeZone })).toBe(expected);
  });
});

describe('formatTaskDate full', () => {
  it.each([
    ['en-US', 'America/New_York', 'May 6, 2026 · 2:14pm'],
    ['en-US', 'America/Los_Angeles', 'May 6, 2026 · 11:14am'],
    ['en-US', 'UTC', 'May 6, 2026 · 6:14pm'],
    ['en-GB', 'Europe/London', '6 May 2026 · 19:14'],
    ['de-DE', 'Europe/Berlin', '6. Mai 2026 · 20:14'],
    ['en-IN', 'Asia/Kolkata', '6 May 2026 · 11:44pm'],
    ['en-AU', 'Australia/Sydney', '7 May 2026 · 4:14am'],
  ])('in %s, %s reads %j', (locale, timeZone, expected) => {
    expect(formatTaskDate('2026-05-06T18:14:00Z', 'full', { locale, timeZone })).toBe(expected);
  });

  it('removes the narrow no-break space before the day period', () => {
    const time = new Date('2026-05-06T18:14:00Z').toLocaleTimeString('en-US', {
      hour: 'numeric',
      minute: '2-digit',
      timeZone: 'America/New_York',
    });
    // The locale data this runs on puts a narrow no-break space there (or a plain space); both go.
    expect(time).toMatch(/^2:14[\s\u202f]PM$/);
    expect(
      formatTaskDate('2026-05-06T18:14:00Z', 'full', { locale: 'en-US', timeZone: 'America/New_York' }),
    ).not.toMatch(/\s(am|pm)/);
  });
});

describe('formatTaskDate of a value that is not a date', () => {
  it.each(['', 'yesterday', '2026-13-45T99:00:00Z'])('%j gives the empty text in both modes', (value) => {
    expect(formatTaskDate(value, 'compact', { now: NOW })).toBe('');
    expect(formatTaskDate(value, 'full')).toBe('');
  });
});
