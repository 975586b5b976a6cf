/**
 * A browser sign-in that never returns, in Chromium against the stand-in: after two minutes (a fake
 * clock, which Playwright installs for the whole browser context, hence a file of its own) the
 * attempt ends with its text; a sign-in cancelled by the user ends silently, even when its link
 * arrives afterwards.
 */
import { completeAuthorisation } from '@quorvane/local-backend';
import { describe, expect, it } from 'vitest';
import { useClientHarness } from './harness/index.js';
import { deliverDeepLink, nextOpened, openIntegrations, signedInClient, tile } from './harness/taskTools.js';

const e2e = useClientHarness();

describe('a browser sign-in that does not come back', () => {
  it('times out after two minutes; Cancel ends another without a text', async () => {
    const client = await signedInClient(e2e, (page) => page.clock.install());
    const { page } = client;
    await openIntegrations(page);
    await tile(page, 'Notion').click();
    await nextOpened(client, 'open_oauth_in_browser', 1);
    await page.getByRole('dialog', { name: 'Finish Notion sign-in' }).waitFor();
    await page.clock.fastForward('02:00');
    await page
      .getByText(
        'Notion sign-in timed out before Quorvane received a response. If you completed the sign-in in your browser, click Connect again to verify.',
      )
      .waitFor();
    expect(await page.getByRole('dialog').count()).toBe(0);

    // The text stays until the view is shown again.
    await page.getByRole('button', { name: 'Go back' }).click();
    await openIntegrations(page);
    await tile(page, 'Jira').click();
    const authUrl = await nextOpened(client, 'open_oauth_in_browser', 2);
    await page.getByRole('dialog', { name: 'Finish Jira sign-in' }).getByRole('button', { name: 'Cancel' }).click();
    expect(await page.getByRole('dialog').count()).toBe(0);
    const outcome = await completeAuthorisation(authUrl);
    await deliverDeepLink(page, outcome.location!);
    await page.clock.fastForward(2000);
    expect(await page.getByText('Jira connected successfully!').count()).toBe(0);
    expect(await page.getByRole('alert').count()).toBe(0);
    await tile(page, 'Asana').waitFor();
    expect(client.pageErrors).toEqual([]);
  });
});
