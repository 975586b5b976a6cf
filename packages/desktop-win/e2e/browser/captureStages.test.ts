/**
 * The stages of a take as users reach them in Chromium against the stand-in: a double click that
 * stops a take (in the HUD and in the full layout), a tap while the capture is still starting, a
 * failed transcription across remounts and a reload, and a review brought back by a reload.
 */
import type { Page } from 'playwright-core';
import { afterAll, describe, expect, it } from 'vitest';
import { useClientHarness } from './harness/index.js';
import { spokenWav, type Speech } from './harness/speech.js';

let speech: Speech | undefined;
const e2e = useClientHarness(
  {},
  {
    chromiumFlags: async () => {
      speech = await spokenWav('Water the plants on the balcony before the weekend');
      return [`--use-file-for-fake-audio-capture=${speech.wav}`];
    },
  },
);
afterAll(() => speech?.remove());

const TRANSCRIBE = '/api/transcribe';
const HUD_WINDOW = { width: 150, height: 150 };
const FULL_WINDOW = { width: 580, height: 720 };

/**
 * Holds every microphone request back until the test lets it go, and keeps the streams it hands
 * out, so the test can see whether the page let them go.
 */
const MICROPHONE_GATE = `
  (() => {
    const real = navigator.mediaDevices.getUserMedia.bind(navigator.mediaDevices);
    const gate = { holding: false, waiting: [], streams: [] };
    window.__microphoneGate = gate;
    navigator.mediaDevices.getUserMedia = (constraints) =>
      new Promise((resolve, reject) => {
        const open = () =>
          real(constraints).then((stream) => {
            gate.streams.push(stream);
            resolve(stream);
          }, reject);
        if (gate.holding) gate.waiting.push(open);
        else open();
      });
  })();
`;

declare global {
  interface Window {
    __microphoneGate?: { holding: boolean; waiting: (() => void)[]; streams: MediaStream[] };
  }
}

const captureView = (page: Page) => page.getByRole('region', { name: 'Voice capture' });
const review = (page: Page) => page.getByRole('dialog', { name: 'Review Task' });
const idle = (page: Page) => page.getByText('Tap the orb to start');
/** The HUD's orb while it records (not while it starts). */
const hudRecording = (page: Page) => page.locator('button.hud-orb[data-recording]:not([data-starting])');

let accounts = 0;

async function signedIn() {
  await e2e.admin.reset();
  accounts += 1;
  const email = `stages.user${accounts}@example.com`;
  const { token, refreshToken } = await e2e.admin.seedUser({ email, password: 'stages-password-1' });
  await e2e.admin.seedIntegration({
    email,
    type: 'ASANA',
    connected: true,
    savedResources: [{ externalResourceId: '1201', name: 'Marketing Launch' }],
  });
  const { page } = await e2e.openApp({ session: JSON.stringify({ accessToken: token, refreshToken }) });
  await page.addInitScript({ content: MICROPHONE_GATE });
  const pageErrors: string[] = [];
  page.on('pageerror', (error) => pageErrors.push(error.message));
  await page.goto(e2e.appUrl);
  await captureView(page).waitFor();
  await idle(page).waitFor();
  return { page, pageErrors };
}

async function transcriptions() {
  return (await e2e.admin.requests()).filter((entry) => entry.method === 'POST' && entry.path === TRANSCRIBE);
}

async function enterHUD(page: Page) {
  await page.getByRole('button', { name: 'Switch to mini HUD' }).dispatchEvent('click');
  await page.getByRole('button', { name: 'Expand to full app' }).waitFor();
  await page.setViewportSize(HUD_WINDOW);
}

async function leaveHUD(page: Page) {
  await page.getByRole('button', { name: 'Expand to full app' }).click();
  await captureView(page).waitFor();
  await page.setViewportSize(FULL_WINDOW);
}

async function recordFor(page: Page, ms: number) {
  await page.getByRole('button', { name: 'Start recording' }).click();
  await page.getByRole('button', { name: 'Transcribe' }).waitFor();
  await page.waitForTimeout(ms);
  await page.getByRole('button', { name: 'Transcribe' }).click();
}

/** A double click as the system reports it: the second click counts as the second of a series. */
async function doubleClick(page: Page, x: number, y: number, gapMs: number) {
  await page.mouse.move(x, y);
  await page.mouse.down();
  await page.mouse.up();
  await page.waitForTimeout(gapMs);
  await page.mouse.down({ clickCount: 2 });
  await page.mouse.up({ clickCount: 2 });
}

const settle = (page: Page) => page.waitForTimeout(1500);

describe('the stages of a take', () => {
  it.each([
    ['the HUD', 100],
    ['the HUD', 300],
    ['the full layout', 100],
    ['the full layout', 300],
  ])('in %s, a double click (%i ms) that stops a take starts no second one', async (layout, gap) => {
    const { page, pageErrors } = await signedIn();
    const inHUD = layout === 'the HUD';
    if (inHUD) await enterHUD(page);
    await page.getByRole('button', { name: 'Start recording' }).click();
    await (inHUD ? hudRecording(page) : page.getByRole('button', { name: 'Transcribe' })).waitFor();
    await page.waitForTimeout(2500);
    const orb = page.getByRole('button', { name: 'Stop recording' });
    const box = (await orb.boundingBox())!;
    await doubleClick(page, box.x + box.width / 2, box.y + box.height / 2, gap);
    await settle(page);

    if (inHUD) {
      expect(await page.locator('button.hud-orb[data-recording]').count()).toBe(0);
      expect(await page.getByRole('button', { name: 'Start recording' }).count()).toBe(1);
      await leaveHUD(page);
    }
    await review(page).waitFor();
    expect(await page.getByText('Recording...').count()).toBe(0);
    expect(await page.evaluate(() => window.__microphoneGate!.streams.length)).toBe(1);
    const [upload] = await transcriptions();
    expect(await transcriptions()).toHaveLength(1);
    expect(upload).toBeDefined();
    expect(pageErrors).toEqual([]);
  });

  it.each(['the full layout', 'the HUD'])(
    'in %s, shows a take starting from the tap, and a second tap while it starts lets the microphone go',
    async (layout) => {
      const { page, pageErrors } = await signedIn();
      const inHUD = layout === 'the HUD';
      if (inHUD) await enterHUD(page);
      await page.evaluate(() => (window.__microphoneGate!.holding = true));
      await page.getByRole('button', { name: 'Start recording' }).click();
      if (inHUD) await page.locator('button.hud-orb[data-starting]').waitFor();
      else await page.getByText('Starting...').waitFor();
      await page.waitForTimeout(450);
      await page.getByRole('button', { name: 'Stop recording' }).click();
      await page.getByRole('button', { name: 'Start recording' }).waitFor();

      // The capture's start comes late: its microphone is let go, and nothing records behind the orb.
      await page.evaluate(() => window.__microphoneGate!.waiting.splice(0).forEach((open) => open()));
      const streams = () =>
        page.evaluate(() =>
          window.__microphoneGate!.streams.map((stream) => stream.getTracks().map((track) => track.readyState)),
        );
      await expect.poll(streams).toEqual([['ended']]);
      await settle(page);
      expect(await page.getByRole('button', { name: 'Stop recording' }).count()).toBe(0);
      expect(await transcriptions()).toHaveLength(0);

      // The next tap records as usual, and only what was recorded from then on is sent.
      await page.evaluate(() => (window.__microphoneGate!.holding = false));
      if (inHUD) await leaveHUD(page);
      await recordFor(page, 2500);
      await review(page).waitFor();
      expect(await transcriptions()).toHaveLength(1);
      expect(pageErrors).toEqual([]);
    },
  );

  it.each([
    ['a 500', { status: 500, body: { success: false, error: 'boom' } }],
    ['an unreadable answer', { status: 200, body: { success: true, data: 'transcript: hi' } }],
  ])(
    'keeps a transcription failed with %s, with Retry and Discard, across the history, the HUD and a reload',
    async (_case, fault) => {
      const { page, pageErrors } = await signedIn();
      await e2e.admin.addFault({ method: 'POST', path: TRANSCRIBE, times: 1, ...fault });
      await recordFor(page, 2500);
      const alert = page.getByRole('alert');
      const failed = async () => {
        await alert.getByRole('button', { name: 'Retry' }).waitFor();
        expect(await alert.getByRole('button', { name: 'Discard' }).count()).toBe(1);
      };
      await failed();

      await page.getByRole('button', { name: 'History', exact: true }).dispatchEvent('click');
      await page.getByRole('heading', { name: 'Task History' }).waitFor();
      await page.getByRole('button', { name: 'Go back' }).click();
      await failed();

      await enterHUD(page);
      await leaveHUD(page);
      await failed();

      await page.reload();
      await captureView(page).waitFor();
      await failed();
      await settle(page);
      expect(await transcriptions()).toHaveLength(1);

      await alert.getByRole('button', { name: 'Retry' }).click();
      await review(page).waitFor();
      expect(await transcriptions()).toHaveLength(2);
      expect(pageErrors).toEqual([]);
    },
  );

  it('asks before Discard in a review brought back by a reload, edited before it', async () => {
    const { page, pageErrors } = await signedIn();
    await recordFor(page, 2500);
    const title = review(page).getByLabel('Title');
    await title.fill('Water the plants, edited');
    await page.reload();
    await review(page).waitFor();
    expect(await title.inputValue()).toBe('Water the plants, edited');

    await review(page).getByRole('button', { name: 'Discard' }).click();
    await page.getByRole('dialog', { name: 'Discard your edits?' }).waitFor();
    expect(pageErrors).toEqual([]);
  });
});
