/**
 * One test file's world: the stand-in backend on the port the e2e build calls (47831), the built
 * client on a static server, and Chromium with the shell double in every page. Test files run one
 * after another (the port is fixed), each with a fresh backend and a fresh browser profile.
 */
import { existsSync } from 'node:fs';
import { mkdir } from 'node:fs/promises';
import { join } from 'node:path';
import type { Page } from 'playwright-core';
import { afterAll, afterEach, beforeAll, beforeEach } from 'vitest';
import {
  AdminClient,
  SHELL_PAGE_ORIGIN,
  startLocalBackend,
  type LocalBackend,
  type LocalBackendOptions,
} from '@quorvane/local-backend';
import type { InvokeArgs } from '@quorvane/shell-api';
import { launchChromium, type Chromium } from './chromium.js';
import { ARTIFACTS_DIR, DIST_DIR, E2E_BACKEND_PORT } from './paths.js';
import { shellDoubleScript } from './shellDouble.js';
import { serveDirectory, type StaticServer } from './staticServer.js';

export interface ShellCall {
  cmd: string;
  args: InvokeArgs;
}

export interface AppPage {
  page: Page;
  /** Every command the page sent to the shell, in order, across reloads. */
  calls: ShellCall[];
}

export interface ClientHarness {
  backend: LocalBackend;
  admin: AdminClient;
  /** The client's address (a page on the static server). */
  appUrl: string;
  /** A new tab with the shell double; `session` seeds the native session store. */
  openApp(options?: { session?: string | null }): Promise<AppPage>;
  /** Saves a PNG under build/e2e-artifacts/ and answers its path. */
  screenshot(page: Page, name: string): Promise<string>;
}

const RECORDER = '__quorvaneRecordShellCall';

export interface BrowserOptions {
  /** More Chromium flags, worked out before the browser starts (after the backend has). */
  chromiumFlags?: () => Promise<string[]>;
}

export function useClientHarness(
  backendOptions: LocalBackendOptions = {},
  browserOptions: BrowserOptions = {},
): ClientHarness {
  let site: StaticServer | undefined;
  let browser: Chromium | undefined;
  let pagesBeforeTest = new Set<Page>();
  const harness = {} as ClientHarness;

  beforeAll(async () => {
    if (!existsSync(join(DIST_DIR, 'index.html'))) {
      throw new Error(`No built client in ${DIST_DIR}: run scripts/build.sh --e2e first`);
    }
    site = await serveDirectory(DIST_DIR);
    harness.backend = await startLocalBackend({
      port: E2E_BACKEND_PORT,
      admin: true,
      // The Trello sign-in ends on the client's own callback page, served here.
      shellPageOrigin: site.origin,
      ...backendOptions,
      corsOrigins: [SHELL_PAGE_ORIGIN, site.origin, ...(backendOptions.corsOrigins ?? [])],
    });
    harness.admin = new AdminClient(harness.backend.url);
    harness.appUrl = `${site.origin}/`;
    browser = await launchChromium((await browserOptions.chromiumFlags?.()) ?? []);
    const { context } = browser;
    // Playwright's 30 s for an action or a locator's wait is short on a loaded two-core machine;
    // the bound only ends a wait that has failed.
    context.setDefaultTimeout(60_000);

    harness.openApp = async ({ session = null } = {}) => {
      const page = await context.newPage();
      const calls: ShellCall[] = [];
      await page.exposeFunction(RECORDER, (call: ShellCall) => void calls.push(call));
      await page.addInitScript({ content: await shellDoubleScript({ session, recorder: RECORDER }) });
      return { page, calls };
    };
    harness.screenshot = async (page, name) => {
      await mkdir(ARTIFACTS_DIR, { recursive: true });
      const path = join(ARTIFACTS_DIR, `${name}.png`);
      await page.screenshot({ path });
      return path;
    };
  });

  beforeEach(() => {
    pagesBeforeTest = new Set(browser?.context.pages());
  });

  // A test's pages close with it: a page left open keeps drawing (the orb animates on every frame),
  // and a file's stale pages took several cores from its later tests on a loaded machine. A failed
  // test's pages are kept as screenshots first, to show what the user would have seen.
  afterEach(async ({ task }) => {
    const opened = (browser?.context.pages() ?? []).filter((page) => !pagesBeforeTest.has(page));
    if (task.result?.state === 'fail') {
      const name = `failed-${task.name.replace(/[^\w]+/g, '-').slice(0, 80)}`;
      for (const [index, page] of opened.entries()) {
        const path = await harness.screenshot(page, `${name}-${index + 1}`).catch((error: unknown) => String(error));
        console.log(`screenshot of ${page.url()}: ${path}`);
      }
    }
    await Promise.all(opened.map((page) => page.close()));
  });

  afterAll(async () => {
    await browser?.close();
    await harness.backend?.close();
    await site?.close();
  });

  return harness;
}
