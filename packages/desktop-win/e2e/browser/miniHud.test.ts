import { mkdir } from 'node:fs/promises';
import { join } from 'node:path';
import type { Page } from 'playwright-core';
import { describe, expect, it } from 'vitest';
import { useClientHarness } from './harness/index.js';
import { ARTIFACTS_DIR } from './harness/paths.js';

const e2e = useClientHarness();

/** What the native switches do to the window; the page only sees its viewport change. */
const HUD_WINDOW = { width: 150, height: 150 };
const FULL_WINDOW = { width: 580, height: 720 };

async function signedInPage() {
  const { token, refreshToken } = await e2e.admin.seedUser({
    email: 'hud.user@example.com',
    password: 'hud-password-1',
  });
  const app = await e2e.openApp({ session: JSON.stringify({ accessToken: token, refreshToken }) });
  await app.page.goto(e2e.appUrl);
  await captureView(app.page).waitFor();
  return app;
}

const captureView = (page: Page) => page.getByRole('region', { name: 'Voice capture' });
const expandControl = (page: Page) => page.getByRole('button', { name: 'Expand to full app' });

async function enterHUD(page: Page) {
  await page.getByRole('button', { name: 'Switch to mini HUD' }).click();
  await expandControl(page).waitFor();
  await page.setViewportSize(HUD_WINDOW);
}

async function leaveHUD(page: Page, leave: () => Promise<void>) {
  await leave();
  await captureView(page).waitFor();
  await page.setViewportSize(FULL_WINDOW);
}

describe('the compact HUD in the client', () => {
  it('switches between the layouts through the shell, against the stand-in backend', async () => {
    const { page, calls } = await signedInPage();
    const switches = () => calls.map((call) => call.cmd).filter((cmd) => cmd.startsWith('switch_to_'));
    await mkdir(ARTIFACTS_DIR, { recursive: true });
    await page
      .locator('header')
      .screenshot({ path: join(ARTIFACTS_DIR, 'header-with-mini-hud-button.png'), animations: 'disabled' });

    await enterHUD(page);
    // The HUD and nothing else; a fresh account has no task tool, so the orb waits for a choice.
    expect(await page.locator('header').count()).toBe(0);
    const orb = page.getByRole('button', { name: 'Recording disabled. Pick an integration and destination first.' });
    expect(await orb.isDisabled()).toBe(true);
    expect(await page.getByRole('button', { name: 'Select integration and destination' }).innerText()).toBe(
      'No project',
    );
    const hud = (await page.locator('.hud-disc').boundingBox())!;
    expect(hud).toEqual({ x: 5, y: 5, width: 140, height: 140 });
    expect(await page.evaluate(() => document.documentElement.scrollHeight)).toBe(HUD_WINDOW.height);
    // The window is transparent around the disc; the PNG keeps that.
    await page.screenshot({
      path: join(ARTIFACTS_DIR, 'mini-hud-in-client.png'),
      omitBackground: true,
      animations: 'disabled',
    });

    await leaveHUD(page, () => expandControl(page).click());
    expect(switches()).toEqual(['switch_to_mini_hud', 'switch_to_full_app']);

    // The capture shortcut brings the full layout back with the capture view.
    await page.getByRole('button', { name: 'hud.user' }).click();
    await page.getByRole('button', { name: 'Account' }).click();
    await page.getByText('Signed in as hud.user@example.com').waitFor();
    await enterHUD(page);
    await leaveHUD(page, () => page.evaluate(() => window.__QUORVANE_TEST__!.emit('quorvane://global-capture', null)));
    expect(switches()).toEqual([
      'switch_to_mini_hud',
      'switch_to_full_app',
      'switch_to_mini_hud',
      'switch_to_full_app',
    ]);

    // A refused switch leaves the layout as it was.
    await page.evaluate(() => window.__QUORVANE_TEST__!.setError('switch_to_mini_hud', 'window main not found'));
    await page.getByRole('button', { name: 'Switch to mini HUD' }).click();
    await expect.poll(switches).toHaveLength(5);
    expect(await captureView(page).isVisible()).toBe(true);
    expect(await expandControl(page).count()).toBe(0);
  });
});
