/** Steps the task-tool suites share: a signed-in page, the Manage Integrations view, the shell's part. */
import type { Page } from 'playwright-core';
import { expect } from 'vitest';
import type { AppPage, ClientHarness } from './index.js';

export interface Client extends AppPage {
  email: string;
  /** Uncaught errors and unhandled rejections of the page. */
  pageErrors: string[];
}

let counter = 0;

/**
 * A new tab, signed in as a new user (the session is in the native store before the page starts);
 * `prepare` runs before the page loads, to seed the user's tools or set up the tab.
 */
export async function signedInClient(
  e2e: ClientHarness,
  prepare?: (page: Page, email: string) => Promise<void>,
): Promise<Client> {
  const email = `tools.${++counter}.${Date.now()}@example.com`;
  const { token, refreshToken } = await e2e.admin.seedUser({ email, password: 'pw-tools-1' });
  const app = await e2e.openApp({ session: JSON.stringify({ accessToken: token, refreshToken }) });
  const client: Client = { ...app, email, pageErrors: [] };
  app.page.on('pageerror', (error) => client.pageErrors.push(error.message));
  await prepare?.(app.page, email);
  await app.page.goto(e2e.appUrl);
  await app.page.getByRole('region', { name: 'Voice capture' }).waitFor();
  return client;
}

export const tile = (page: Page, name: string) => page.getByTestId(`integration-tile-${name}`);

export async function openIntegrations(page: Page): Promise<void> {
  await page.getByRole('button', { name: 'Integrations' }).click();
  await page.getByRole('heading', { name: 'Manage Integrations' }).waitFor();
  await tile(page, 'Asana').waitFor();
}

/** The URLs the page asked the shell to open with `cmd`. */
const opened = (client: Client, cmd: string) =>
  client.calls.filter((call) => call.cmd === cmd).map((call) => String(call.args.url));

/** Waits for the `count`th opening with `cmd` and answers its URL. */
export async function nextOpened(client: Client, cmd: string, count: number): Promise<string> {
  await expect.poll(() => opened(client, cmd).length).toBe(count);
  return opened(client, cmd)[count - 1]!;
}

/** The shell hands the link to the page, as often as it arrived. */
export async function deliverDeepLink(page: Page, link: string, times = 1): Promise<void> {
  await page.evaluate(
    ({ link, times }) => {
      for (let i = 0; i < times; i++) window.__QUORVANE_TEST__!.emit('oauth://deep-link', link);
    },
    { link, times },
  );
}
