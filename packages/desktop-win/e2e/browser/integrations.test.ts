/**
 * Connecting and managing task tools in Chromium, against the stand-in over real HTTP: the browser
 * sign-in ends with the shell double delivering the stand-in's `quorvane://` return (three times, as
 * the shell may), Trello's with its window watched through the window list and its callback page;
 * a lapsed authorisation reconnected from the banner, the connection test, disconnect, the primary
 * tool, saved destinations and search. (The time-out has its own file: its fake clock is the
 * browser context's.)
 */
import type { Page } from 'playwright-core';
import { completeAuthorisation } from '@quorvane/local-backend';
import { beforeEach, describe, expect, it } from 'vitest';
import { settledScreenshot } from './harness/screenshot.js';
import { useClientHarness } from './harness/index.js';
import {
  deliverDeepLink,
  nextOpened,
  openIntegrations,
  signedInClient,
  tile,
  type Client,
} from './harness/taskTools.js';

const e2e = useClientHarness();

function newClient(seed?: (email: string) => Promise<unknown>): Promise<Client> {
  return signedInClient(e2e, async (_page, email) => {
    await seed?.(email);
  });
}

const screenshot = (page: Page, name: string) => settledScreenshot(e2e, page, name);

const statusRequests = async () =>
  (await e2e.admin.requests()).filter((entry) => entry.method === 'GET' && entry.path === '/api/integrations/status')
    .length;

describe('task tools in Chromium', () => {
  beforeEach(async () => {
    await e2e.admin.clearFaults();
    await e2e.admin.clearRequests();
  });

  it('connects a browser tool through the deep-link return; copies of the link and stray links start nothing', async () => {
    const client = await newClient();
    const { page } = client;
    await openIntegrations(page);
    await screenshot(page, 'integrations-view');

    await tile(page, 'Asana').getByRole('button', { name: 'Connect' }).click();
    const authUrl = await nextOpened(client, 'open_oauth_in_browser', 1);
    expect(authUrl.startsWith('https://app.asana.com/')).toBe(true);
    await page.getByRole('dialog', { name: 'Finish Asana sign-in' }).waitFor();
    await screenshot(page, 'integrations-wait-dialog');

    // Links for another tool, or without parameters, are ignored while waiting.
    for (const stray of ['quorvane://oauth/notion/done?status=ok', 'quorvane://oauth/asana/done', 'quorvane://oauth'])
      await deliverDeepLink(page, stray);
    expect(await page.getByRole('dialog', { name: 'Finish Asana sign-in' }).count()).toBe(1);

    const outcome = await completeAuthorisation(authUrl, 'approve', { email: 'ana@acme.example', name: 'Acme' });
    expect(outcome.location).toBe('quorvane://oauth/asana/done?status=ok');
    await deliverDeepLink(page, outcome.location!, 3);
    await page.getByText('Asana connected successfully!').waitFor();
    expect(await page.getByText('Asana connected successfully!').count()).toBe(1);
    await tile(page, 'Asana').getByText('Connected', { exact: true }).waitFor();
    await tile(page, 'Asana').getByText('ana@acme.example').waitFor();

    // A link arriving after the attempt ended changes nothing.
    const before = await statusRequests();
    await deliverDeepLink(page, outcome.location!);
    await page.waitForTimeout(1200);
    expect(await statusRequests()).toBe(before);
    expect(client.pageErrors).toEqual([]);
    await screenshot(page, 'integrations-connected');
  });

  it('rows that carry their own ids: every action finds its tool by type, not by id', async () => {
    await e2e.admin.setStatusRowIds(true);
    try {
      const client = await newClient(async (email) => {
        await e2e.admin.seedIntegration({ email, type: 'NOTION', workspaceName: 'Acme Wiki' });
      });
      const { page } = client;
      await openIntegrations(page);

      await tile(page, 'Asana').getByRole('button', { name: 'Connect' }).click();
      const authUrl = await nextOpened(client, 'open_oauth_in_browser', 1);
      expect(authUrl.startsWith('https://app.asana.com/')).toBe(true);
      await page.getByRole('dialog', { name: 'Finish Asana sign-in' }).waitFor();
      const outcome = await completeAuthorisation(authUrl);
      await deliverDeepLink(page, outcome.location!);
      await page.getByText('Asana connected successfully!').waitFor();
      await tile(page, 'Asana').getByText('Connected', { exact: true }).waitFor();

      const notion = tile(page, 'Notion');
      await notion.getByRole('button', { name: 'Expand Notion' }).click();
      await notion.getByRole('button', { name: 'Test Connection' }).click();
      await page.getByText('Notion connection verified for Acme Wiki.').waitFor();
      await notion.getByRole('button', { name: 'Make Primary' }).click();
      await notion.getByText('Primary', { exact: true }).waitFor();
      await notion.getByRole('button', { name: 'Disconnect' }).click();
      await notion.getByText('Not Connected').waitFor();
      const paths = (await e2e.admin.requests()).map((entry) => `${entry.method} ${entry.path}`);
      expect(paths).toEqual(
        expect.arrayContaining(['POST /api/integrations/notion/verify', 'POST /api/integrations/notion/disconnect']),
      );
      expect(paths.some((path) => path.includes('row-'))).toBe(false);
      expect(client.pageErrors).toEqual([]);
    } finally {
      await e2e.admin.setStatusRowIds(false);
    }
  });

  it('connects Linear through the backend host', async () => {
    const client = await newClient();
    await openIntegrations(client.page);
    await tile(client.page, 'Linear').click();
    const authUrl = await nextOpened(client, 'open_oauth_in_browser', 1);
    expect(new URL(authUrl).origin).toBe(e2e.backend.url);
    const outcome = await completeAuthorisation(authUrl);
    await deliverDeepLink(client.page, outcome.location!);
    await client.page.getByText('Linear connected successfully!').waitFor();
  });

  it('connects Trello in the OAuth window, which ends on the callback page under the strict policy', async () => {
    const client = await newClient();
    const { page } = client;
    await openIntegrations(page);
    await tile(page, 'Trello').getByRole('button', { name: 'Connect' }).click();
    const authUrl = await nextOpened(client, 'open_oauth_window', 1);
    expect(authUrl.startsWith('https://trello.com/')).toBe(true);
    await page.getByRole('dialog', { name: 'Finish Trello sign-in' }).waitFor();

    // The OAuth window's part, in a second tab: the stand-in's page, Allow, the callback notice.
    const { url: localPage } = await (
      await fetch(`${e2e.backend.url}/__admin/oauth/page?url=${encodeURIComponent(authUrl)}`)
    )
      .json()
      .then((body: { data: { url: string } }) => body.data);
    const popup = await page.context().newPage();
    const violations: string[] = [];
    popup.on('console', (message) => {
      if (/Content Security Policy/i.test(message.text())) violations.push(message.text());
    });
    await popup.route('**/auth/trello-callback.html*', async (route) => {
      const response = await route.fetch();
      await route.fulfill({
        response,
        headers: {
          ...response.headers(),
          'content-security-policy': "default-src 'self'; object-src 'none'; script-src 'self'",
        },
      });
    });
    await popup.goto(localPage);
    await popup.getByRole('button', { name: 'Allow' }).click();
    await popup.waitForURL('**/auth/trello-callback.html');
    await popup.getByRole('heading', { name: 'Legacy Callback Disabled' }).waitFor();
    expect(await popup.title()).toBe('Quorvane Trello Callback');
    expect(await popup.evaluate(() => getComputedStyle(document.body).backgroundColor)).toBe('rgb(11, 10, 16)');
    expect(violations).toEqual([]);
    await e2e.screenshot(popup, 'trello-callback-page');
    await popup.close();

    // The poll sees Trello connected, closes the window and finishes.
    await page.getByText('Trello connected successfully!').waitFor();
    expect(client.calls.some((call) => call.cmd === 'close_oauth_window')).toBe(true);
    await tile(page, 'Trello').getByText('Connected', { exact: true }).waitFor();
    expect(await page.getByRole('dialog').count()).toBe(0);
  });

  it('the callback page drops a token sent in its address', async () => {
    const { page } = await e2e.openApp();
    await page.goto(`${e2e.appUrl}auth/trello-callback.html?x=1#token=abc123`);
    await page.getByRole('heading', { name: 'Legacy Callback Disabled' }).waitFor();
    expect(new URL(page.url()).pathname).toBe('/auth/trello-callback.html');
    expect(page.url()).not.toContain('abc123');
  });

  it('an unreadable window list is logged, and closing the window before signing in ends in the not-completed text', async () => {
    const client = await newClient();
    const { page } = client;
    await openIntegrations(page);
    await page.evaluate(() =>
      window.__QUORVANE_TEST__!.setError('plugin:window|get_all_windows', 'window list unavailable'),
    );
    await tile(page, 'Trello').click();
    await page.getByRole('dialog', { name: 'Finish Trello sign-in' }).waitFor();
    await page.waitForTimeout(2200);
    expect(await page.getByRole('dialog').count()).toBe(1);
    // The user closes the window: the list now answers without it.
    await page.evaluate(() => window.__QUORVANE_TEST__!.setResult('plugin:window|get_all_windows', ['main']));
    await page
      .getByText(
        'Trello sign-in did not complete. If the provider page opened but Google stalled, try another sign-in option such as Apple or email/password, and allow popups plus third-party cookies.',
      )
      .waitFor();
    expect(await page.getByRole('dialog').count()).toBe(0);
    expect(client.pageErrors).toEqual([]);
    await screenshot(page, 'integrations-error');
  });

  it('a lapsed authorisation found by the test shows the banner; Reconnect signs in again and the banner goes', async () => {
    const client = await newClient(async (email) => {
      await e2e.admin.seedIntegration({ email, type: 'ASANA', workspaceName: 'Acme' });
    });
    const { page } = client;
    // It lapses once the capture view is left: that view's destination picker would find it first.
    await openIntegrations(page);
    await e2e.admin.lapseIntegration(client.email, 'ASANA');
    await tile(page, 'Asana').getByText('Connected', { exact: true }).waitFor();
    await tile(page, 'Asana').getByRole('button', { name: 'Expand Asana' }).click();
    await tile(page, 'Asana').getByRole('button', { name: 'Test Connection' }).click();

    const banner = page.locator('.reconnect-banner');
    await banner.getByText('Asana needs to be reconnected').waitFor();
    await banner.getByText('We could not reach Asana with the saved credentials.').waitFor();
    await page.getByText('Asana is no longer connected. Please reconnect it.').waitFor();
    await screenshot(page, 'reconnect-banner');

    await banner.getByRole('button', { name: 'Reconnect' }).click();
    const authUrl = await nextOpened(client, 'open_oauth_in_browser', 1);
    // The banner's reconnect shows no wait dialog.
    expect(await page.getByRole('dialog').count()).toBe(0);
    const outcome = await completeAuthorisation(authUrl);
    await deliverDeepLink(page, outcome.location!, 3);
    await page.getByText('Asana connected successfully!').waitFor();
    await banner.waitFor({ state: 'detached' });
    expect(client.pageErrors).toEqual([]);
  });

  it('test, primary tool, saved destinations shown, disconnect, and search', async () => {
    const client = await newClient(async (email) => {
      await e2e.admin.seedIntegration({
        email,
        type: 'NOTION',
        workspaceName: 'Acme Wiki',
        userEmail: 'ana@acme.example',
      });
      await e2e.admin.seedIntegration({
        email,
        type: 'CLICKUP',
        savedResources: [
          { externalResourceId: '901', name: 'Sprint Backlog' },
          { externalResourceId: '902', name: 'Bugs' },
          { externalResourceId: 'gone', name: 'Old list' },
        ],
      });
    });
    const { page } = client;
    await openIntegrations(page);
    const clickup = tile(page, 'ClickUp');
    await clickup.getByText('3 saved destinations • 1 unavailable').waitFor();

    const notion = tile(page, 'Notion');
    await notion.getByText('0 saved destinations').waitFor();
    await notion.getByRole('button', { name: 'Expand Notion' }).click();
    await notion.getByRole('button', { name: 'Test Connection' }).click();
    await page.getByText('Notion connection verified for Acme Wiki.').waitFor();

    await notion.getByRole('button', { name: 'Make Primary' }).click();
    await page.getByText('Primary integration updated successfully!').waitFor();
    await notion.getByText('Primary', { exact: true }).waitFor();
    expect(await notion.getByRole('button', { name: 'Make Primary' }).count()).toBe(0);
    await screenshot(page, 'integrations-expanded');

    // Search: capitals and blanks, status words, and nothing found.
    const search = page.getByPlaceholder('Search integrations...');
    await search.fill('  NOTION ');
    await expect.poll(() => page.getByTestId(/^integration-tile-/).count()).toBe(1);
    await search.fill('disconnected');
    await expect.poll(() => page.getByTestId(/^integration-tile-/).count()).toBe(7);
    await tile(page, 'Monday').getByRole('button', { name: 'Coming Soon' }).waitFor();
    await search.fill('basecamp');
    await page.getByText('No integrations matching "basecamp"').waitFor();
    await screenshot(page, 'integrations-no-match');
    await page.getByRole('button', { name: 'Clear search' }).click();
    await expect.poll(() => page.getByTestId(/^integration-tile-/).count()).toBe(9);

    await notion.getByRole('button', { name: 'Disconnect' }).click();
    await page.getByText('notion integration disconnected successfully.').waitFor();
    await notion.getByText('Not Connected').waitFor();

    // Monday stays closed to connecting: a toast, no request.
    await tile(page, 'Monday').click({ force: true });
    expect((await e2e.admin.requests()).some((entry) => entry.path === '/auth/monday')).toBe(false);
    expect(client.pageErrors).toEqual([]);
  });
});
