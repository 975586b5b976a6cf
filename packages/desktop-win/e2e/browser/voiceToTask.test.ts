/**
 * The capture road in Chromium against the stand-in: a tool connected through the stand-in's admin
 * controls, a destination from the picker, real recordings from a fake microphone that speaks a
 * sentence (made here with espeak-ng and sox), the short-recording question, transcription, and
 * the held parse kept across trips to the compact HUD.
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
      speech = await spokenWav('Remind me to call the bank tomorrow morning about the mortgage');
      return [`--use-file-for-fake-audio-capture=${speech.wav}`];
    },
  },
);
afterAll(() => speech?.remove());

const EMAIL = 'capture.user@example.com';
const TRANSCRIBE = '/api/transcribe';

const captureView = (page: Page) => page.getByRole('region', { name: 'Voice capture' });
const parsedTask = (page: Page) => page.getByRole('dialog', { name: 'Review Task' });

async function transcriptions(): Promise<Array<{ status: number }>> {
  return (await e2e.admin.requests()).filter((entry) => entry.method === 'POST' && entry.path === TRANSCRIBE);
}

/** Records for about `ms` and stops with "Transcribe". */
async function recordFor(page: Page, ms: number) {
  await page.getByRole('button', { name: 'Start recording' }).click();
  await page.getByRole('button', { name: 'Transcribe' }).waitFor();
  await page.waitForTimeout(ms);
  await page.getByRole('button', { name: 'Transcribe' }).click();
}

/** Into the compact HUD and back, as the window's layout switch does it. */
async function hudRoundTrip(page: Page) {
  // The review dialog covers the header, so the switch is sent to the button itself.
  await page.getByRole('button', { name: 'Switch to mini HUD' }).dispatchEvent('click');
  await page.getByRole('button', { name: 'Expand to full app' }).click();
  await captureView(page).waitFor();
}

/** A fresh page of a user with Asana connected through the stand-in's admin controls. */
async function signedInWithAsana() {
  await e2e.admin.reset();
  const { token, refreshToken } = await e2e.admin.seedUser({ email: EMAIL, password: 'capture-password-1' });
  // One saved destination: after each trip to the HUD the reloaded list starts the tool there again.
  await e2e.admin.seedIntegration({
    email: EMAIL,
    type: 'ASANA',
    connected: true,
    savedResources: [{ externalResourceId: '1201', name: 'Marketing Launch' }],
  });
  const { page } = await e2e.openApp({ session: JSON.stringify({ accessToken: token, refreshToken }) });
  const pageErrors: string[] = [];
  page.on('pageerror', (error) => pageErrors.push(error.message));
  await page.goto(e2e.appUrl);
  await captureView(page).waitFor();
  return { page, pageErrors };
}

describe('the voice-to-task flow in the client', () => {
  it('records against a chosen destination, questions a short take and holds the parsed task', async () => {
    const { page, pageErrors } = await signedInWithAsana();

    // The only connected tool is chosen by itself, at its saved destination; the picker finds another.
    await page.getByRole('img', { name: 'Asana logo' }).waitFor();
    await page.getByRole('button', { name: 'Marketing Launch' }).click();
    await page.getByText('Saved Destinations').waitFor();
    await page.getByPlaceholder('Search projects...').fill('road');
    // The search runs on the stand-in once typing pauses; the saved section then steps aside.
    await page.getByText('Saved Destinations').waitFor({ state: 'detached' });
    await page.getByRole('button', { name: 'Marketing Launch', exact: true }).nth(1).waitFor({ state: 'detached' });
    await e2e.screenshot(page, 'destination-picker-search');
    await page.getByRole('button', { name: 'Product Roadmap' }).click();
    await page.getByRole('button', { name: 'Save Current Destination' }).waitFor();
    await page.getByText('Tap the orb to start').waitFor();
    await e2e.screenshot(page, 'capture-view-ready');

    // A take under two seconds asks first; Discard drops it and nothing is uploaded.
    await recordFor(page, 300);
    const dialog = page.getByRole('alertdialog');
    await dialog.waitFor();
    expect(await dialog.innerText()).toMatch(/Your recording was (shorter than a second|1\.0 seconds)\./);
    await dialog.getByRole('button', { name: 'Discard' }).click();
    await dialog.waitFor({ state: 'detached' });
    expect(await transcriptions()).toEqual([]);

    // A real take goes up as WebM/Opus and comes back as a parsed task held for review.
    const answer = page.waitForResponse((response) => response.url().endsWith(TRANSCRIBE));
    await recordFor(page, 3200);
    const body = (await (await answer).json()) as { data: { parsedTask: { title: string } } };
    expect((await answer).status()).toBe(200);
    await parsedTask(page).waitFor();
    expect(await parsedTask(page).getByLabel('Title').inputValue()).toBe(body.data.parsedTask.title);
    await e2e.screenshot(page, 'capture-view-parsed-task');

    // A parse still under review comes back from a trip to the HUD as it was, with nothing sent again.
    await parsedTask(page).getByLabel('Title').fill('Call the bank about the mortgage');
    await hudRoundTrip(page);
    await parsedTask(page).waitFor();
    expect(await parsedTask(page).getByLabel('Title').inputValue()).toBe('Call the bank about the mortgage');
    expect(await transcriptions()).toHaveLength(1);

    // Once its create request runs, the recording is not transcribed again, during the request or after.
    const hold = await e2e.admin.addFault({ method: 'POST', path: CREATE_INTEGRATION_TASK_PATH, hold: true });
    await parsedTask(page).getByRole('button', { name: 'Create in Asana' }).click();
    await page.getByText('Sending task...').waitFor();
    await hudRoundTrip(page);
    // The send still runs, and the view that comes back shows it.
    await page.getByText('Sending task...').waitFor();
    await page.waitForTimeout(500);
    expect(await transcriptions()).toHaveLength(1);
    expect(await parsedTask(page).getByRole('button', { name: 'Sending...' }).isDisabled()).toBe(true);

    await e2e.admin.releaseFault(hold.id);
    await expect.poll(async () => (await e2e.admin.faults()).find((fault) => fault.id === hold.id)?.held ?? 0).toBe(0);
    await page.getByText('Tap the orb to start').waitFor();
    await hudRoundTrip(page);
    await page.waitForTimeout(500);
    expect(await transcriptions()).toHaveLength(1);
    const created = (await e2e.admin.requests()).filter(
      (entry) => entry.method === 'POST' && entry.path === CREATE_INTEGRATION_TASK_PATH,
    );
    expect(created.map((entry) => entry.status)).toEqual([201]);
    expect(pageErrors).toEqual([]);
  });

  it('names a chosen destination through the take, the review and a save, never by a placeholder', async () => {
    const { page, pageErrors } = await signedInWithAsana();
    await page.getByText('Tap the orb to start').waitFor();
    // A destination that is not saved: only the picker's list and the flow know its name.
    await page.getByRole('button', { name: 'Marketing Launch' }).click();
    await page.getByPlaceholder('Search projects...').fill('road');
    await page.getByRole('button', { name: 'Product Roadmap' }).click();
    await page.getByText('Tap the orb to start').waitFor();

    // From here on, every text the page shows is watched for a wrong one, however briefly shown.
    await page.evaluate(() => {
      const wrong = ['Select Asana project', 'Select platform & project'];
      const seen = new Set<string>();
      Object.assign(window, { wrongTexts: seen });
      const look = () =>
        wrong.filter((text) => document.body.innerText.includes(text)).forEach((text) => seen.add(text));
      new MutationObserver(look).observe(document.body, { subtree: true, childList: true, characterData: true });
    });
    // The transcription is held, so the view is seen while it processes.
    const hold = await e2e.admin.addFault({ method: 'POST', path: TRANSCRIBE, hold: true });
    await recordFor(page, 3200);
    await page.getByText('Processing voice recording...').waitFor();
    await page.waitForTimeout(500);
    await e2e.admin.releaseFault(hold.id);
    await parsedTask(page).waitFor();
    await parsedTask(page).getByText('Sending to Product Roadmap this time.', { exact: false }).waitFor();
    expect(await parsedTask(page).locator('#plim-modal-destination').innerText()).toBe('Product Roadmap');
    await parsedTask(page).getByRole('button', { name: 'Discard' }).click();
    await parsedTask(page).waitFor({ state: 'detached' });

    await page.getByRole('button', { name: 'Save Current Destination' }).click();
    await page.getByRole('button', { name: 'Unsave Destination' }).waitFor();
    await page.waitForTimeout(1500);
    expect(await page.locator('[id^="destination-"]').innerText()).toBe('Product Roadmap');
    expect(await page.evaluate(() => [...(window as unknown as { wrongTexts: Set<string> }).wrongTexts])).toEqual([]);
    expect(pageErrors).toEqual([]);
  });

  it('keeps the recording through a dropped upload and an over-long answer, and sends it again on Retry', async () => {
    const { page, pageErrors } = await signedInWithAsana();
    await page.getByText('Tap the orb to start').waitFor();

    // Every upload's connection is cut (the browser itself retries a cut request once).
    await e2e.admin.addFault({ method: 'POST', path: TRANSCRIBE, drop: true });
    await recordFor(page, 2500);
    const alert = page.getByRole('alert');
    await alert.getByText('Could not reach Quorvane. Check your connection and try again.').waitFor();
    await e2e.admin.clearFaults();

    await e2e.admin.addFault({
      method: 'POST',
      path: TRANSCRIBE,
      status: 413,
      body: { error: 'Payload too large' },
      times: 1,
    });
    await alert.getByRole('button', { name: 'Retry' }).click();
    await alert.getByText('The recording is too large to transcribe. Record up to 60 seconds and try again.').waitFor();
    await alert.getByRole('button', { name: 'Retry' }).click();
    await parsedTask(page).waitFor();
    expect(await alert.count()).toBe(0);
    expect(pageErrors).toEqual([]);
  });
});
