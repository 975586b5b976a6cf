/**
 * The whole road in Chromium against the stand-in, as a new user walks it: sign up, connect a tool,
 * pick a destination, record from a fake microphone that speaks a sentence, review and edit the
 * parse, send it, see the toast and the desktop notice, and find the task in the history; then the
 * same with turbo mode, which sends without the review.
 */
import type { Page } from 'playwright-core';
import { completeAuthorisation } from '@quorvane/local-backend';
import { afterAll, describe, expect, it } from 'vitest';
import { useClientHarness } from './harness/index.js';
import { spokenWav, type Speech } from './harness/speech.js';
import { deliverDeepLink, nextOpened, openIntegrations, tile, type Client } from './harness/taskTools.js';

let speech: Speech | undefined;
// New accounts may sign in at once, so a sign-up ends signed in.
const e2e = useClientHarness(
  { requireEmailVerification: false },
  {
    chromiumFlags: async () => {
      speech = await spokenWav('Send the quarterly report to the finance team by Friday');
      return [`--use-file-for-fake-audio-capture=${speech.wav}`];
    },
  },
);
afterAll(() => speech?.remove());

const EMAIL = 'whole.road@example.com';

const captureView = (page: Page) => page.getByRole('region', { name: 'Voice capture' });
const review = (page: Page) => page.getByRole('dialog', { name: 'Review Task' });
const resultToast = (page: Page) => page.getByRole('status').filter({ hasText: 'Task created in Asana!' });

function createdTitles(): string[] {
  const user = e2e.backend.state.users.byEmail(EMAIL)!;
  return e2e.backend.state.tasks.list(user.id, { limit: 100, sort: 'asc' })!.tasks.map((task) => task.title);
}

async function recordFor(page: Page, ms: number) {
  await page.getByRole('button', { name: 'Start recording' }).click();
  await page.getByRole('button', { name: 'Transcribe' }).waitFor();
  await page.waitForTimeout(ms);
  await page.getByRole('button', { name: 'Transcribe' }).click();
}

describe('the whole road in Chromium', () => {
  it('signs up, connects Asana, records, reviews, sends, finds the task in history, then sends in turbo mode', async () => {
    const app = await e2e.openApp();
    const client: Client = { ...app, email: EMAIL, pageErrors: [] };
    const { page } = client;
    page.on('pageerror', (error) => client.pageErrors.push(error.message));
    await page.goto(e2e.appUrl);

    await page.getByRole('button', { name: 'Sign Up' }).click();
    await page.getByLabel('Email Address').fill(EMAIL);
    await page.getByLabel('Password', { exact: true }).fill('whole-road-password-1');
    await page.getByRole('button', { name: 'Get Started' }).click();
    await captureView(page).waitFor();

    // Connect Asana through its sign-in page and the deep-link return.
    await openIntegrations(page);
    await tile(page, 'Asana').getByRole('button', { name: 'Connect' }).click();
    const outcome = await completeAuthorisation(await nextOpened(client, 'open_oauth_in_browser', 1), 'approve', {
      email: 'road@acme.example',
      name: 'Acme',
    });
    await deliverDeepLink(page, outcome.location!);
    await page.getByText('Asana connected successfully!').waitFor();
    await page.getByRole('button', { name: 'Go back' }).click();

    // The only tool is chosen by itself; its destination comes from the picker's search.
    await captureView(page).waitFor();
    await page.getByRole('img', { name: 'Asana logo' }).waitFor();
    await page.getByRole('button', { name: 'Select Asana project' }).click();
    await page.getByPlaceholder('Search projects...').fill('road');
    await page.getByRole('button', { name: 'Product Roadmap' }).click();
    await page.getByText('Tap the orb to start').waitFor();

    // A real take comes back as a parse held for review; the edited title is what is sent.
    await recordFor(page, 3000);
    await review(page).waitFor();
    expect(await review(page).getByLabel('Title').inputValue()).toMatch(/\(\d+\.\d s\)$/);
    await review(page).getByLabel('Title').fill('Send the quarterly report to finance');
    await review(page).getByRole('button', { name: 'Create in Asana' }).click();
    const toast = resultToast(page);
    await toast.waitFor();
    expect(await toast.getByRole('link', { name: 'Open in Asana ↗' }).getAttribute('href')).toMatch(/^https:\/\//);
    await expect
      .poll(() => client.calls.filter((call) => call.cmd === 'plugin:notification|notify').map((call) => call.args))
      .toEqual([{ options: { title: 'Task created in Asana', body: 'Send the quarterly report to finance' } }]);
    expect(createdTitles()).toEqual(['Send the quarterly report to finance']);

    // The history lists it as just sent from this desktop, under the Windows filter too.
    await page.getByRole('button', { name: 'History', exact: true }).click();
    const row = page.getByRole('list', { name: 'Tasks' }).getByRole('listitem');
    await expect.poll(() => row.allInnerTexts()).toEqual([expect.stringMatching(/quarterly report[\s\S]*just now/)]);
    expect(await row.getByRole('img', { name: 'Created on Windows desktop' }).count()).toBe(1);
    expect(await row.getByRole('link', { name: 'Open in Asana' }).count()).toBe(1);
    await page.getByRole('group', { name: 'Filter by surface' }).getByRole('button', { name: 'Windows' }).click();
    await expect.poll(() => row.count()).toBe(1);
    await page.getByRole('button', { name: 'Go back' }).click();

    // Turbo mode: the next take is sent as parsed, once, without the review.
    await captureView(page).waitFor();
    const turbo = page.getByRole('button', { name: 'Toggle Turbo Mode' });
    await turbo.click();
    await expect.poll(() => turbo.getAttribute('aria-pressed')).toBe('true');
    await recordFor(page, 2500);
    await expect.poll(() => createdTitles().length).toBe(2);
    await resultToast(page).first().waitFor();
    await page.waitForTimeout(500);
    expect(await review(page).count()).toBe(0);
    expect(createdTitles()[1]).toMatch(/\(\d+\.\d s\)$/);
    expect(createdTitles()).toHaveLength(2);
    expect(client.pageErrors).toEqual([]);
  });
});
