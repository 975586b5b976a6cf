/** Screenshots of the settled screen, for every suite. */
import type { Page } from 'playwright-core';
import type { ClientHarness } from './index.js';

/** Waits for every finite animation to end (a replaced one counts as ended), then takes the shot. */
export async function settledScreenshot(e2e: ClientHarness, page: Page, name: string): Promise<void> {
  await page.evaluate(() =>
    Promise.all(
      document
        .getAnimations()
        .filter((animation) => animation.effect?.getTiming().iterations !== Infinity)
        .map((animation) => animation.finished.catch(() => undefined)),
    ),
  );
  await e2e.screenshot(page, name);
}
