/**
 * The capture road at its edges in Chromium against the stand-in, as users hit them: a take in the
 * HUD while a send runs, turbo mode meeting failed answers and a history visit, turbo mode rolled
 * back under a review, double clicks on the orb and on Create, a destination picker open when a send
 * starts, a send refused because the tool was disconnected, a transcription that never answers and a
 * transcript too long to read.
 */
import type { Page } from 'playwright-core';
import { CREATE_INTEGRATION_TASK_PATH } from '@quorvane/api-contracts';
import { afterAll, describe, expect, it } from 'vitest';
import { useClientHarness } from './harness/index.js';
import { spokenWav, type Speech } from './harness/speech.js';

let speech: Speech | undefined;
const e2e = useClientHarness(
  {},
  {
    chromiumFlags: async () => {
      speech = await spokenWav('Book the team offsite for the second week of March');
      return [`--use-file-for-fake-audio-capture=${speech.wav}`];
    },
  },
);
afterAll(() => speech?.remove());

const TRANSCRIBE = '/api/transcribe';
/** The client's bound on a transcription, and the longest transcript it shows (services/transcription). */
const TRANSCRIBE_TIMEOUT_MS = 120_000;
const TRANSCRIPT_LIMIT = 20_000;
const PROFILE = '/api/account/profile';
const DUPLICATE_WARNING =
  'Could not confirm whether the task was created. Check your tool before retrying so you do not create a duplicate.';

const captureView = (page: Page) => page.getByRole('region', { name: 'Voice capture' });
const review = (page: Page) => page.getByRole('dialog', { name: 'Review Task' });
const idle = (page: Page) => page.getByText('Tap the orb to start');

/** One container of each tool the stand-in knows, saved as the tool's destination. */
const CONTAINERS: Record<string, [string, string]> = {
  ASANA: ['1201', 'Marketing Launch'],
  NOTION: ['db-team-tasks', 'Team Tasks'],
};

let accounts = 0;

/** A fresh page of a new user with the given tools connected, each with one saved destination. */
async function signedIn({ tools = ['ASANA'], turbo = false }: { tools?: string[]; turbo?: boolean } = {}) {
  // Each case starts from a fresh backend: no faults, no requests counted from the cases before.
  await e2e.admin.reset();
  accounts += 1;
  const email = `edge.user${accounts}@example.com`;
  const { token, refreshToken } = await e2e.admin.seedUser({ email, password: 'edge-password-1', turboMode: turbo });
  for (const type of tools) {
    const [externalResourceId, name] = CONTAINERS[type]!;
    await e2e.admin.seedIntegration({ email, type, connected: true, savedResources: [{ externalResourceId, name }] });
  }
  const { page } = await e2e.openApp({ session: JSON.stringify({ accessToken: token, refreshToken }) });
  const pageErrors: string[] = [];
  page.on('pageerror', (error) => pageErrors.push(error.message));
  await page.goto(e2e.appUrl);
  await captureView(page).waitFor();
  await idle(page).waitFor();
  return { page, email, pageErrors };
}

function createdTasks(email: string) {
  const user = e2e.backend.state.users.byEmail(email)!;
  return e2e.backend.state.tasks.list(user.id, { limit: 100, sort: 'asc' })!.tasks;
}

async function requestsTo(method: string, path: string) {
  return (await e2e.admin.requests()).filter((entry) => entry.method === method && entry.path === path);
}

async function recordFor(page: Page, ms: number) {
  await page.getByRole('button', { name: 'Start recording' }).click();
  await page.getByRole('button', { name: 'Transcribe' }).waitFor();
  await page.waitForTimeout(ms);
  await page.getByRole('button', { name: 'Transcribe' }).click();
}

/** Waits as long as a wrong send would need to show up, so its absence means something. */
const settle = (page: Page) => page.waitForTimeout(1500);

describe('the capture road at its edges', () => {
  it('transcribes a take made in the HUD while a send ran, and drops only the sent one', async () => {
    const { page, email, pageErrors } = await signedIn();
    await recordFor(page, 2500);
    await review(page).getByLabel('Title').fill('First task');
    const hold = await e2e.admin.addFault({ method: 'POST', path: CREATE_INTEGRATION_TASK_PATH, hold: true });
    await review(page).getByRole('button', { name: 'Create in Asana' }).click();
    await page.getByText('Sending task...').waitFor();

    await page.getByRole('button', { name: 'Switch to mini HUD' }).dispatchEvent('click');
    await page.getByRole('button', { name: 'Start recording' }).click();
    await page.getByRole('button', { name: 'Stop recording' }).waitFor();
    await page.waitForTimeout(2500);
    await page.getByRole('button', { name: 'Stop recording' }).click();
    await e2e.admin.releaseFault(hold.id);
    await page.getByText('Task Created', { exact: true }).waitFor();

    await page.getByRole('button', { name: 'Expand to full app' }).click();
    await review(page).waitFor();
    expect(await review(page).getByLabel('Title').inputValue()).not.toBe('First task');
    expect(createdTasks(email).map((task) => task.title)).toEqual(['First task']);
    expect(await requestsTo('POST', TRANSCRIBE)).toHaveLength(2);
    expect(pageErrors).toEqual([]);
  });

  it.each([502, 500])(
    'in turbo mode, a create answered %i after the task was made warns of a duplicate and is never sent again',
    async (status) => {
      const { page, email, pageErrors } = await signedIn({ turbo: true });
      await e2e.admin.addFault({ method: 'POST', path: CREATE_INTEGRATION_TASK_PATH, status, afterRoute: true });
      await recordFor(page, 2500);
      await review(page).getByRole('alert').filter({ hasText: DUPLICATE_WARNING }).waitFor();

      // A visit to the history and back: the review is still there, and nothing is sent again.
      await page.getByRole('button', { name: 'History', exact: true }).dispatchEvent('click');
      await page.getByRole('heading', { name: 'Task History' }).waitFor();
      await page.getByRole('button', { name: 'Go back' }).click();
      await review(page).getByRole('alert').filter({ hasText: DUPLICATE_WARNING }).waitFor();
      await settle(page);
      expect(await requestsTo('POST', CREATE_INTEGRATION_TASK_PATH)).toHaveLength(1);
      expect(await requestsTo('POST', TRANSCRIBE)).toHaveLength(1);
      expect(createdTasks(email)).toHaveLength(1);
      expect(pageErrors).toEqual([]);
    },
  );

  it('never sends a parse under review when a refused turbo save turns turbo mode back on', async () => {
    const { page, email } = await signedIn({ turbo: true });
    const save = await e2e.admin.addFault({ method: 'PUT', path: PROFILE, hold: true, status: 500, times: 1 });
    const turbo = page.getByRole('button', { name: 'Toggle Turbo Mode' });
    await turbo.click();
    await expect.poll(() => turbo.getAttribute('aria-pressed')).toBe('false');

    await recordFor(page, 2500);
    await review(page).getByLabel('Title').fill('Still typing the ti');
    await e2e.admin.releaseFault(save.id);
    // The refusal rolls turbo mode back on while the user goes on typing.
    await expect.poll(async () => (await requestsTo('PUT', PROFILE)).map((entry) => entry.status)).toEqual([500]);
    await review(page).getByLabel('Title').pressSequentially('tle');
    await settle(page);
    expect(await review(page).isVisible()).toBe(true);
    expect(createdTasks(email)).toEqual([]);
  });

  it('starts no second take on a fast double click that stops the first', async () => {
    const { page } = await signedIn();
    await page.getByRole('button', { name: 'Start recording' }).click();
    await page.getByRole('button', { name: 'Transcribe' }).waitFor();
    await page.waitForTimeout(2500);
    await page.getByRole('button', { name: 'Stop recording' }).dblclick({ delay: 40 });
    await review(page).waitFor();
    await settle(page);
    expect(await page.getByText('Recording...').count()).toBe(0);
    expect(await page.getByRole('button', { name: 'Transcribe' }).count()).toBe(0);
    expect(await requestsTo('POST', TRANSCRIBE)).toHaveLength(1);
  });

  it.each([150, 300])(
    'a double click on Create %i ms apart creates once and leaves the saved destination alone',
    async (gap) => {
      const { page, email } = await signedIn();
      await page.getByRole('button', { name: 'Unsave Destination' }).waitFor();
      await recordFor(page, 2500);
      const create = review(page).getByRole('button', { name: 'Create in Asana' });
      const box = (await create.boundingBox())!;
      const [x, y] = [box.x + box.width / 2, box.y + box.height / 2];
      await page.mouse.click(x, y);
      await page.waitForTimeout(gap);
      await page.mouse.click(x, y);
      await page.getByRole('status').filter({ hasText: 'Task created in Asana!' }).waitFor();
      await settle(page);
      expect(createdTasks(email)).toHaveLength(1);
      expect(await page.getByText('Preferred projects updated successfully!').count()).toBe(0);
      expect(await page.getByRole('button', { name: 'Unsave Destination' }).count()).toBe(1);
    },
  );

  it('closes the review’s open destination list when the send starts, and sends where the dialog said', async () => {
    const { page, email } = await signedIn();
    await recordFor(page, 2500);
    const hold = await e2e.admin.addFault({ method: 'POST', path: CREATE_INTEGRATION_TASK_PATH, hold: true });
    await review(page).locator('#plim-modal-destination').click();
    const row = review(page).getByRole('button', { name: 'Product Roadmap' });
    await row.waitFor();
    await review(page).getByRole('button', { name: 'Create in Asana' }).dispatchEvent('click');
    await review(page).getByRole('button', { name: 'Sending...' }).waitFor();
    expect(await row.count()).toBe(0);
    await e2e.admin.releaseFault(hold.id);
    await page.getByRole('status').filter({ hasText: 'Task created in Asana!' }).waitFor();
    expect(createdTasks(email).map((task) => task.fields.containerId)).toEqual(['1201']);
  });

  it('keeps a review refused for a disconnected tool on that tool, and sends it there once reconnected', async () => {
    const { page, email, pageErrors } = await signedIn({ tools: ['ASANA', 'NOTION'] });
    await recordFor(page, 2500);
    await review(page).waitFor();
    await e2e.admin.addFault({
      method: 'POST',
      path: CREATE_INTEGRATION_TASK_PATH,
      status: 409,
      body: { success: false, error: { code: 'INTEGRATION_DISCONNECTED', integrationType: 'ASANA' } },
      times: 1,
    });
    await review(page).getByRole('button', { name: 'Create in Asana' }).click();
    const alert = review(page).getByRole('alert');
    await alert.filter({ hasText: 'Your integration session expired. Reconnect from the Integrations tab.' }).waitFor();
    expect(await alert.getByRole('button', { name: 'Open Integrations' }).count()).toBe(1);
    await settle(page);
    // The capture view behind may have moved to Notion; the review has not.
    expect(await review(page).getByRole('button', { name: 'Create in Asana' }).count()).toBe(1);
    expect(
      await review(page)
        .getByRole('button', { name: /Create in Notion/ })
        .count(),
    ).toBe(0);
    expect(createdTasks(email)).toEqual([]);

    await review(page).getByRole('button', { name: 'Create in Asana' }).click();
    await page.getByRole('status').filter({ hasText: 'Task created in Asana!' }).waitFor();
    expect(createdTasks(email).map((task) => task.fields.integrationType)).toEqual(['ASANA']);
    expect(pageErrors).toEqual([]);
  });

  it(
    'ends a transcription that never answers after its bound, and sends the kept take again on Retry',
    { timeout: TRANSCRIBE_TIMEOUT_MS + 120_000 },
    async () => {
      const { page, email, pageErrors } = await signedIn();
      const hold = await e2e.admin.addFault({ method: 'POST', path: TRANSCRIBE, hold: true });
      await recordFor(page, 2500);
      await page.getByText('Processing voice recording...').waitFor();
      expect(await page.getByRole('button', { name: 'Start recording' }).isDisabled()).toBe(true);

      const alert = page.getByRole('alert').filter({ hasText: 'Transcription took too long. Please try again.' });
      await alert.waitFor({ timeout: TRANSCRIBE_TIMEOUT_MS + 60_000 });
      expect(await alert.getByRole('button', { name: 'Retry' }).count()).toBe(1);
      expect(await alert.getByRole('button', { name: 'Discard' }).count()).toBe(1);
      expect(await page.getByText('Processing voice recording...').count()).toBe(0);

      // The held request is let go; its late answer finds a request that has ended and changes nothing.
      await e2e.admin.releaseFault(hold.id);
      await settle(page);
      expect(await review(page).count()).toBe(0);
      await alert.getByRole('button', { name: 'Retry' }).click();
      await review(page).waitFor();
      expect(await requestsTo('POST', TRANSCRIBE)).toHaveLength(2);
      expect(createdTasks(email)).toEqual([]);
      expect(pageErrors).toEqual([]);
    },
  );

  it('shows a 30 MB transcript cut to a readable length, with the cut said, in a review that still works', async () => {
    const { page, pageErrors } = await signedIn();
    // Put straight into the stand-in: its admin requests take far less than this.
    const huge = 'and then the meeting ran on '.repeat(30_000_000 / 28);
    e2e.backend.state.scriptedTranscriptions.push({ transcript: huge, parsedTask: { title: 'A long meeting' } });
    await recordFor(page, 2500);
    await review(page).waitFor();
    await review(page).getByText('What we heard').click();
    const shown = review(page).getByText(/\[cut: [\d,]+ characters in all\]$/);
    await shown.waitFor();
    expect(await shown.innerText()).toMatch(new RegExp(`\\[cut: ${huge.length.toLocaleString('en-US')} characters`));
    expect((await shown.innerText()).length).toBeLessThan(TRANSCRIPT_LIMIT + 100);

    await review(page).getByLabel('Title').fill('The meeting, shortened');
    expect(await review(page).getByLabel('Title').inputValue()).toBe('The meeting, shortened');
    expect(pageErrors).toEqual([]);
  });

  it('cuts a parse of huge fields to a readable size, says so, and sends and keeps only that', async () => {
    const { page, email, pageErrors } = await signedIn();
    const description = 'the agenda goes on '.repeat(30_000_000 / 19);
    const title = 'T'.repeat(5_000_000);
    e2e.backend.state.scriptedTranscriptions.push({
      transcript: 'A long meeting',
      parsedTask: { title, description, tags: Array.from({ length: 20_000 }, (_, i) => `tag ${i}`) },
    });
    await recordFor(page, 2500);
    await review(page).waitFor();

    const titleShown = await review(page).getByLabel('Title').inputValue();
    expect(titleShown).toBe(`${'T'.repeat(500)}… [cut: 5,000,000 characters in all]`);
    const descriptionShown = await review(page).getByLabel('Description').inputValue();
    expect(descriptionShown.length).toBeLessThan(TRANSCRIPT_LIMIT + 100);
    expect(descriptionShown).toMatch(
      new RegExp(`\\[cut: ${description.length.toLocaleString('en-US')} characters in all\\]$`),
    );
    await review(page).getByText('… [cut: 20,000 items in all]').waitFor();

    // A paste of megabytes into the title is held to what an edit may add.
    await review(page).getByLabel('Title').fill('x'.repeat(2_000_000));
    expect((await review(page).getByLabel('Title').inputValue()).length).toBeLessThan(1_000);
    await review(page).getByLabel('Title').fill('The meeting, shortened');
    // What is kept for a reload is bounded as well.
    const kept = await page.evaluate(() =>
      Object.keys(sessionStorage).reduce((sum, key) => sum + (sessionStorage.getItem(key) ?? '').length, 0),
    );
    expect(kept).toBeLessThan(1_000_000);

    const sent: number[] = [];
    page.on('request', (request) => {
      if (request.url().endsWith(CREATE_INTEGRATION_TASK_PATH)) sent.push(request.postData()?.length ?? 0);
    });
    await review(page)
      .getByRole('button', { name: /^Create in/ })
      .click();
    await review(page).waitFor({ state: 'detached' });
    expect(createdTasks(email).map((task) => task.title)).toEqual(['The meeting, shortened']);
    expect(sent).toHaveLength(1);
    expect(sent[0]).toBeLessThan(200_000);
    expect(pageErrors).toEqual([]);
  });
});
