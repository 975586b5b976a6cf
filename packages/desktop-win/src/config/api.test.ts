import { afterEach, describe, expect, it, vi } from 'vitest';
import { DEFAULT_BACKEND_HOST, isLocalBackend, resolveApiUrl } from './api';

afterEach(() => {
  vi.unstubAllEnvs();
  vi.restoreAllMocks();
});

describe('resolveApiUrl', () => {
  it.each([
    ['http://127.0.0.1:8787', 'http://127.0.0.1:8787'],
    [' https://staging.example.com ', 'https://staging.example.com'],
    ['', `https://${DEFAULT_BACKEND_HOST}`],
    ['   ', `https://${DEFAULT_BACKEND_HOST}`],
    [undefined, `https://${DEFAULT_BACKEND_HOST}`],
    [42, `https://${DEFAULT_BACKEND_HOST}`],
  ])('gives %j as %j', (configured, url) => {
    expect(resolveApiUrl(configured)).toBe(url);
  });
});

describe('isLocalBackend', () => {
  it.each([
    ['http://localhost:3000', true],
    ['HTTPS://LocalHost', true],
    ['http://127.0.0.1:8787/base', true],
    ['https://api.quorvane.com', false],
    ['http://localhost.example.com', false],
    ['http://127.0.0.2', false],
    ['ws://localhost:3000', false],
    ['localhost:3000', false],
    ['not a url', false],
  ])('%s: %s', (url, local) => {
    expect(isLocalBackend(url)).toBe(local);
  });
});

describe('API_URL', () => {
  it.each([
    ['a local backend', 'http://LOCALHOST:8787', 'http://LOCALHOST:8787', 1],
    ['the production backend', '', `https://${DEFAULT_BACKEND_HOST}`, 0],
  ])('for %s warns %i time(s) at load', async (_, configured, url, warnings) => {
    vi.stubEnv('QUORVANE_API_URL', configured);
    const warn = vi.spyOn(console, 'warn').mockImplementation(() => undefined);
    vi.resetModules();
    const { API_URL } = await import('./api');
    expect(API_URL).toBe(url);
    expect(warn).toHaveBeenCalledTimes(warnings);
    if (warnings) expect(String(warn.mock.calls[0]?.[0])).toContain('local backend');
  });
});
