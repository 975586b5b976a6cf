import { mkdir, mkdtemp, rm } from 'node:fs/promises';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { fileURLToPath } from 'node:url';
import type { Locator, Page } from 'playwright-core';
import { afterAll, beforeAll, describe, expect, it } from 'vitest';
import { launchChromium, type Chromium } from '../browser/harness/chromium.js';
import { ARTIFACTS_DIR } from '../browser/harness/paths.js';
import { serveDirectory, type StaticServer } from '../browser/harness/staticServer.js';
import { HUD_STATES, LIVE_STATE } from './hudPage/states.js';
import { buildPreview } from './previewSite.js';

const PAGE_DIR = fileURLToPath(new URL('./hudPage/', import.meta.url));
/** The tool icon the broken-icon state asks for; the preview serves no such file on purpose. */
const MISSING_ICON = '/integrations/missing.svg';

let workDir: string;
let site: StaticServer;
let browser: Chromium;
let page: Page;
/** Page errors, console errors and failed loads (bar the favicon and the missing icon). */
const problems: string[] = [];
const violations: string[] = [];

const cell = (name: string) => page.locator(`[data-hud-cell="${name}"]`);

/** The halo's scale as drawn (its transform matrix's first value). */
async function haloScale(hud: Locator): Promise<number> {
  const transform = await hud.locator('.hud-halo').evaluate((element) => getComputedStyle(element).transform);
  return transform === 'none' ? 1 : Number(/^matrix\(([^,]+),/.exec(transform)![1]);
}

async function shoot(target: Page | Locator, name: string): Promise<void> {
  await mkdir(ARTIFACTS_DIR, { recursive: true });
  await target.screenshot({ path: join(ARTIFACTS_DIR, `${name}.png`), animations: 'disabled' });
}

beforeAll(async () => {
  workDir = await mkdtemp(join(tmpdir(), 'quorvane-hud-preview-'));
  site = await serveDirectory(await buildPreview(PAGE_DIR, workDir));
  browser = await launchChromium();
  page = await browser.context.newPage();
  page.setDefaultTimeout(10_000);
  await page.setViewportSize({ width: 700, height: 560 });
  page.on('console', (message) => {
    if (message.type() === 'error' && !message.text().startsWith('Failed to load resource'))
      problems.push(message.text());
  });
  page.on('response', (response) => {
    const path = new URL(response.url()).pathname;
    if (response.status() >= 400 && path !== '/favicon.ico' && path !== MISSING_ICON) {
      problems.push(`${response.status()} ${path}`);
    }
  });
  page.on('pageerror', (error) => problems.push(error.message));
  await page.exposeFunction('__reportViolation', (directive: string) => void violations.push(directive));
  await page.addInitScript(() =>
    document.addEventListener('securitypolicyviolation', (event) =>
      (window as unknown as { __reportViolation(d: string): void }).__reportViolation(event.effectiveDirective),
    ),
  );
  await page.goto(`${site.origin}/`);
  await cell('success').getByText('Task Created').waitFor();
});

afterAll(async () => {
  await browser?.close();
  await site?.close();
  if (workDir) await rm(workDir, { recursive: true, force: true });
});

describe('the compact HUD in Chromium', () => {
  it('draws every state inside the 150 px window, with the style sheet applied', async () => {
    // The success state first: it is on display for five seconds only, and its colour eases in.
    await expect
      .poll(() =>
        cell('success')
          .locator('.hud-disc')
          .evaluate((element) => getComputedStyle(element).borderTopColor),
      )
      .toBe('rgba(34, 197, 94, 0.5)');
    await shoot(page.locator('[data-hud-cell]').first().locator('xpath=../../..'), 'mini-hud-states');
    for (const name of Object.keys(HUD_STATES)) await shoot(cell(name), `mini-hud-${name}`);

    for (const name of Object.keys(HUD_STATES)) {
      const box = (await cell(name).boundingBox())!;
      const disc = (await cell(name).locator('.hud-disc').boundingBox())!;
      expect([disc.width, disc.height]).toEqual([140, 140]);
      expect(disc.x - box.x).toBe(5);
      for (const control of await cell(name).getByRole('button').all()) {
        const area = (await control.boundingBox())!;
        expect(area.x).toBeGreaterThanOrEqual(box.x);
        expect(area.y).toBeGreaterThanOrEqual(box.y);
        expect(area.x + area.width).toBeLessThanOrEqual(box.x + box.width);
        expect(area.y + area.height).toBeLessThanOrEqual(box.y + box.height);
      }
    }
    const readyDisc = cell('ready').locator('.hud-disc');
    expect(await readyDisc.evaluate((element) => getComputedStyle(element).backgroundImage)).toMatch(
      /^linear-gradient/,
    );
  });

  it('shows the logo, the badge, and the layers icon for a tool icon that does not load', async () => {
    const orb = cell('ready').getByRole('button', { name: 'Start recording' });
    const logo = orb.locator('img');
    expect(await logo.evaluate((image: HTMLImageElement) => image.naturalWidth)).toBeGreaterThan(0);
    // The glow is painted around the logo (well past the logo's own square) and pulses by a fade.
    const bright = orb.locator('canvas').nth(1);
    await expect.poll(() => bright.evaluate((canvas) => (canvas as HTMLCanvasElement).hidden)).toBe(false);
    expect(await bright.evaluate((canvas) => getComputedStyle(canvas).animationName)).toBe('orb-logo-glow-fade');
    expect((await bright.boundingBox())!.width).toBeGreaterThan(100);

    const broken = cell('broken-tool-icon').getByRole('button', { name: 'Asana - Website launch' });
    await broken.locator('svg.lucide-layers').waitFor();
    expect(await broken.locator('img').count()).toBe(0);

    const none = cell('no-destination');
    expect(await none.getByRole('button', { name: 'Select integration and destination' }).innerText()).toBe(
      'No project',
    );
    expect(await none.getByRole('button', { name: /^Recording disabled/ }).isDisabled()).toBe(true);
    expect(
      await none.getByRole('button', { name: /^Recording disabled/ }).evaluate((b) => getComputedStyle(b).opacity),
    ).toBe('0.4');
  });

  it('follows the level with the halo while recording', async () => {
    expect(await haloScale(cell('recording-quiet'))).toBeCloseTo(1, 5);
    expect(await haloScale(cell('recording-loud'))).toBeCloseTo(1.15, 5);
    expect(await cell('recording-loud').getByRole('button', { name: 'Stop recording' }).innerText()).toBe('1:15');
  });

  it('drives the real recorder: the live levels of the microphone move the halo, and rest after the stop', async () => {
    const live = cell(LIVE_STATE);
    await live.getByRole('button', { name: 'Start recording' }).click();
    await live.getByRole('button', { name: 'Stop recording' }).waitFor();

    // Chromium's fake microphone beeps; the smoothed level lifts the halo above its resting size.
    await expect.poll(() => haloScale(live)).toBeGreaterThan(1.005);
    await shoot(live, 'mini-hud-live-recording');

    await live.getByRole('button', { name: 'Stop recording' }).click();
    await live.getByRole('button', { name: 'Start recording' }).waitFor();
    await expect.poll(() => haloScale(live)).toBeCloseTo(1, 5);
  });

  it("breaks none of the shell's content policy and logs no error", () => {
    expect(violations).toEqual([]);
    expect(problems).toEqual([]);
  });
});
