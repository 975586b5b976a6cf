import { afterEach, describe, expect, it, vi } from 'vitest';
import { parseSampleRate, readCrashReportingSettings } from './crashReporting';

afterEach(() => vi.unstubAllEnvs());

function configure(settings: Record<string, string>) {
  for (const [name, value] of Object.entries(settings)) vi.stubEnv(name, value);
}

describe('readCrashReportingSettings', () => {
  it.each<Record<string, string>>([
    {},
    { QUORVANE_SENTRY_DSN: '' },
    { QUORVANE_SENTRY_DSN: '   ', QUORVANE_SENTRY_RELEASE: '1.0.3' },
  ])('keeps reporting off without an endpoint: %j', (settings) => {
    configure({ QUORVANE_SENTRY_DSN: '', ...settings });
    expect(readCrashReportingSettings()).toBeNull();
  });

  it('falls back on the build mode and the default rate', () => {
    configure({
      QUORVANE_SENTRY_DSN: 'https://key@reports.example.com/1',
      QUORVANE_SENTRY_ENVIRONMENT: '',
      QUORVANE_SENTRY_RELEASE: '',
      QUORVANE_SENTRY_TRACES_SAMPLE_RATE: '',
      MODE: 'staging',
    });
    expect(readCrashReportingSettings()).toEqual({
      dsn: 'https://key@reports.example.com/1',
      environment: 'staging',
      tracesSampleRate: 0.1,
    });
  });

  it('takes every configured setting', () => {
    configure({
      QUORVANE_SENTRY_DSN: 'https://key@reports.example.com/1',
      QUORVANE_SENTRY_ENVIRONMENT: 'beta',
      QUORVANE_SENTRY_RELEASE: 'quorvane-desktop@1.0.3',
      QUORVANE_SENTRY_TRACES_SAMPLE_RATE: '0.25',
    });
    expect(readCrashReportingSettings()).toEqual({
      dsn: 'https://key@reports.example.com/1',
      environment: 'beta',
      release: 'quorvane-desktop@1.0.3',
      tracesSampleRate: 0.25,
    });
  });
});

describe('parseSampleRate', () => {
  it.each([
    ['0.5', 0.5],
    ['0', 0],
    [' 1 ', 1],
    ['1e-2', 0.01],
    ['abc', 0.1],
    ['0.5abc', 0.1],
    ['Infinity', 0.1],
    ['', 0.1],
    [undefined, 0.1],
    [0.7, 0.1],
  ])('reads %j as %s', (configured, rate) => {
    expect(parseSampleRate(configured)).toBe(rate);
  });
});
