import { afterEach, beforeEach, describe, expect, it } from 'vitest';
import { createShellDouble, type ShellDouble } from './double';
import { checkUpdate, downloadAndInstallUpdate, getCurrentDeepLinks, onDeepLinkUrls } from './index';

let shell: ShellDouble;
let restore: () => void;

beforeEach(() => {
  shell = createShellDouble();
  restore = shell.install();
});

afterEach(() => restore());

describe('deep links', () => {
  it('delivers the URL texts of each event until unlistened, as often as the shell sends them', async () => {
    const received: string[][] = [];
    const unlisten = await onDeepLinkUrls((urls) => received.push(urls));
    shell.deliverDeepLinks(['quorvane://verify-email?token=abc'], 3);
    shell.emit('deep-link://new-url', 'not a list');
    shell.emit('deep-link://new-url', ['quorvane://a', 42, null]);
    unlisten();
    shell.deliverDeepLinks(['quorvane://late']);

    expect(received).toEqual([
      ['quorvane://verify-email?token=abc'],
      ['quorvane://verify-email?token=abc'],
      ['quorvane://verify-email?token=abc'],
      [],
      ['quorvane://a'],
    ]);
  });

  it.each([
    [['quorvane://reset-password?token=t'], ['quorvane://reset-password?token=t']],
    [null, []],
    [{ url: 'x' }, []],
  ])('reads the start link %j as %j', async (answer, expected) => {
    shell.handle('plugin:deep-link|get_current', () => answer);
    await expect(getCurrentDeepLinks()).resolves.toEqual(expected);
  });
});

describe('updater', () => {
  it('checks, and installs the offered release by its handle', async () => {
    const update = { rid: 7, version: '1.2.0', currentVersion: '1.0.3' };
    shell.handle('plugin:updater|check', () => update);
    shell.handle('plugin:updater|download_and_install', () => null);

    await expect(checkUpdate()).resolves.toEqual(update);
    await downloadAndInstallUpdate(update);
    expect(shell.calls).toEqual([
      { cmd: 'plugin:updater|check', args: {} },
      { cmd: 'plugin:updater|download_and_install', args: { rid: 7 } },
    ]);
  });

  it('answers null when nothing newer is offered and passes refusals on as their text', async () => {
    shell.handle('plugin:updater|check', () => null);
    shell.handle('plugin:updater|download_and_install', () => {
      throw 'signature verification failed';
    });
    await expect(checkUpdate()).resolves.toBeNull();
    await expect(downloadAndInstallUpdate({ version: '2.0.0' })).rejects.toBe('signature verification failed');
  });
});
