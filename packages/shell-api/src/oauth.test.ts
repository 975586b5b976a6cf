import { afterEach, beforeEach, describe, expect, it } from 'vitest';
import { createShellDouble, type ShellDouble } from './double';
import { closeOAuthWindow, getAllWindows, listenOAuthDeepLink, openOAuthInBrowser, openOAuthWindow } from './index';

let shell: ShellDouble;
let restore: () => void;

beforeEach(() => {
  shell = createShellDouble();
  restore = shell.install();
});

afterEach(() => restore());

describe('the OAuth commands and the deep-link return', () => {
  it('send the URL the shell checks, and the simulated window list follows the OAuth window', async () => {
    const open = shell.simulateWindows();
    shell.handle('open_oauth_in_browser', () => null);
    await openOAuthWindow('https://trello.com/1/authorize?x=1');
    await expect(getAllWindows()).resolves.toEqual(['main', 'oauth']);
    open.delete('oauth');
    await expect(getAllWindows()).resolves.toEqual(['main']);
    await openOAuthInBrowser('https://app.asana.com/-/oauth_authorize');
    await closeOAuthWindow();
    expect(shell.calls.map(({ cmd, args }) => [cmd, args])).toEqual([
      ['open_oauth_window', { url: 'https://trello.com/1/authorize?x=1' }],
      ['plugin:window|get_all_windows', {}],
      ['plugin:window|get_all_windows', {}],
      ['open_oauth_in_browser', { url: 'https://app.asana.com/-/oauth_authorize' }],
      ['close_oauth_window', {}],
    ]);
  });

  it('hands every delivery of a link to the listener, drops payloads that are not text, and stops on unlisten', async () => {
    const links: string[] = [];
    const unlisten = await listenOAuthDeepLink((link) => links.push(link));
    shell.deliverDeepLink('quorvane://oauth/asana/done?status=ok', 3);
    shell.emit('oauth://deep-link', { url: 'quorvane://oauth/asana/done?status=ok' });
    unlisten();
    shell.deliverDeepLink('quorvane://oauth/asana/done?status=ok');
    expect(links).toEqual(Array(3).fill('quorvane://oauth/asana/done?status=ok'));
    expect(shell.listenedEvents()).toEqual([]);
  });
});
