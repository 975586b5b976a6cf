import { mkdir, mkdtemp, rm } from 'node:fs/promises';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { fileURLToPath } from 'node:url';
import type { Page } from 'playwright-core';
import { afterAll, beforeAll, describe, expect, it } from 'vitest';
import { launchChromium, type Chromium } from '../browser/harness/chromium.js';
import { ARTIFACTS_DIR } from '../browser/harness/paths.js';
import { serveDirectory, type StaticServer } from '../browser/harness/staticServer.js';
import { ERROR_MESSAGE, SUCCESS_MESSAGE } from './page/preview.js';
import { buildPreview } from './previewSite.js';

const PAGE_DIR = fileURLToPath(new URL('./page/', import.meta.url));
const SCREENSHOT = join(ARTIFACTS_DIR, 'title-bar-and-toasts.png');

interface Violation {
  directive: string;
  blockedURI: string;
}

declare global {
  interface Window {
    __cspViolations?: Violation[];
    __inlineScriptRan?: boolean;
  }
}

let workDir: string;
let site: StaticServer;
let browser: Chromium;
let page: Page;
/** Page errors, console errors and failed loads (bar the favicon Chromium asks for). */
const problems: string[] = [];

beforeAll(async () => {
  workDir = await mkdtemp(join(tmpdir(), 'quorvane-ui-preview-'));
  site = await serveDirectory(await buildPreview(PAGE_DIR, workDir));
  browser = await launchChromium();
  page = await browser.context.newPage();
  page.setDefaultTimeout(10_000);
  page.on('console', (message) => {
    if (message.type() === 'error' && !message.text().startsWith('Failed to load resource'))
      problems.push(message.text());
  });
  page.on('response', (response) => {
    const path = new URL(response.url()).pathname;
    if (response.status() >= 400 && path !== '/favicon.ico') problems.push(`${response.status()} ${path}`);
  });
  page.on('pageerror', (error) => problems.push(error.message));
  // Injected by the browser rather than by the page, so it listens before any of the page's scripts.
  await page.addInitScript(() => {
    const violations: Violation[] = [];
    window.__cspViolations = violations;
    document.addEventListener(
      'securitypolicyviolation',
      (event) => violations.push({ directive: event.effectiveDirective, blockedURI: event.blockedURI }),
      true,
    );
  });
  await page.goto(`${site.origin}/`);
  for (const message of [ERROR_MESSAGE, SUCCESS_MESSAGE]) await page.getByText(message).waitFor({ state: 'visible' });
});

afterAll(async () => {
  await browser?.close();
  await site?.close();
  if (workDir) await rm(workDir, { recursive: true, force: true });
});

describe('the title bar and toasts in Chromium', () => {
  it('draws the controls on the dark panel and stacks both toasts, the error announced as an alert', async () => {
    const panel = page.locator('.qv-shell');
    // The panel's gradient comes from the client's style sheet, so this also proves the sheet applied.
    expect(await panel.evaluate((element) => getComputedStyle(element).backgroundImage)).toMatch(/^linear-gradient/);
    for (const name of ['Minimize', 'Close']) {
      expect(await panel.getByRole('button', { name, exact: true }).isVisible()).toBe(true);
    }

    const stack = page.getByRole('region', { name: 'Notifications' });
    const alert = stack.getByRole('alert');
    const status = stack.getByRole('status');
    expect(await stack.locator('> *').count()).toBe(2);
    expect(await alert.allInnerTexts()).toEqual([ERROR_MESSAGE]);
    expect(await status.allInnerTexts()).toEqual([SUCCESS_MESSAGE]);
    // Both on screen, one under the other in the order they were raised.
    const viewport = page.viewportSize()!;
    const [errorBox, successBox] = [await alert.boundingBox(), await status.boundingBox()];
    for (const box of [errorBox!, successBox!]) {
      expect(box.x).toBeGreaterThanOrEqual(0);
      expect(box.x + box.width).toBeLessThanOrEqual(viewport.width);
      expect(box.y + box.height).toBeLessThanOrEqual(viewport.height);
    }
    expect(successBox!.y).toBeGreaterThanOrEqual(errorBox!.y + errorBox!.height);

    await mkdir(ARTIFACTS_DIR, { recursive: true });
    // The window is transparent outside its panel; the PNG keeps that.
    await page.screenshot({ path: SCREENSHOT, animations: 'disabled', omitBackground: true });
  });

  it('asks the shell to minimise and close the main window', async () => {
    await page.getByRole('button', { name: 'Minimize', exact: true }).click();
    await page.getByRole('button', { name: 'Close', exact: true }).click();
    await expect
      .poll(() => page.evaluate(() => window.__quorvaneShellCalls))
      .toEqual([
        { cmd: 'plugin:window|minimize', args: { label: 'main' } },
        { cmd: 'plugin:window|close', args: { label: 'main' } },
      ]);
  });

  it("breaks none of the shell's content policy, which is in force", async () => {
    expect(await page.evaluate(() => window.__cspViolations)).toEqual([]);
    expect(problems).toEqual([]);

    // Without this, an empty list could also mean the policy never reached the page.
    await page.evaluate(() => {
      const script = document.createElement('script');
      script.textContent = 'window.__inlineScriptRan = true;';
      document.head.append(script);
    });
    await page.waitForFunction(() => window.__cspViolations!.length > 0, undefined, { timeout: 60_000 });
    expect(await page.evaluate(() => window.__cspViolations)).toEqual([
      { directive: 'script-src-elem', blockedURI: 'inline' },
    ]);
    expect(await page.evaluate(() => window.__inlineScriptRan)).toBeUndefined();
  });
});
