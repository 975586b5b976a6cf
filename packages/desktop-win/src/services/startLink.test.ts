import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';

// The start link is taken once in the page's life: each test loads the modules afresh.
describe('takeStartLinks', () => {
  let restore: () => void;
  let startLink: typeof import('./startLink');
  let shell: import('@quorvane/shell-api/double').ShellDouble;

  beforeEach(async () => {
    vi.resetModules();
    const { createShellDouble } = await import('@quorvane/shell-api/double');
    shell = createShellDouble();
    restore = shell.install();
    startLink = await import('./startLink');
  });
  afterEach(() => {
    restore();
    vi.restoreAllMocks();
  });

  const reads = () => shell.calls.filter((call) => call.cmd === 'plugin:deep-link|get_current').length;

  it('hands the start link to the first card still shown, once, with one read', async () => {
    shell.setStartDeepLinks(['quorvane://verify-email?token=t']);
    const [gone, first] = await Promise.all([
      startLink.takeStartLinks(() => false),
      startLink.takeStartLinks(() => true),
    ]);
    expect(gone).toEqual([]);
    expect(first).toEqual(['quorvane://verify-email?token=t']);
    await expect(startLink.takeStartLinks(() => true)).resolves.toEqual([]);
    expect(reads()).toBe(1);
  });

  it('never hands it out when the program started signed in', async () => {
    shell.setStartDeepLinks(['quorvane://verify-email?token=t']);
    startLink.forgoStartLinks();
    await expect(startLink.takeStartLinks(() => true)).resolves.toEqual([]);
  });

  it('answers no link when the shell cannot tell', async () => {
    vi.spyOn(console, 'warn').mockImplementation(() => undefined);
    shell.handle('plugin:deep-link|get_current', () => {
      throw 'Command plugin:deep-link|get_current not allowed';
    });
    await expect(startLink.takeStartLinks(() => true)).resolves.toEqual([]);
    expect(console.warn).toHaveBeenCalledWith(
      '[Deep Link] Could not read the start link:',
      'Command plugin:deep-link|get_current not allowed',
    );
  });
});
