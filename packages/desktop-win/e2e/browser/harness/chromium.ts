/** Debian's Chromium through playwright-core, headless, with fake media devices and a fresh profile. */
import { mkdtemp, rm } from 'node:fs/promises';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { chromium, type BrowserContext } from 'playwright-core';

const FLAGS = [
  '--headless',
  '--no-sandbox',
  '--disable-gpu',
  '--disable-quic',
  '--no-first-run',
  '--disable-background-networking',
  '--disable-component-update',
  '--disable-sync',
  '--use-fake-device-for-media-stream',
  '--use-fake-ui-for-media-stream',
];

export interface Chromium {
  context: BrowserContext;
  close(): Promise<void>;
}

/**
 * The persistent context is how Playwright takes a `--user-data-dir`; a new one per launch.
 * `extraFlags` add to the fixed ones (e.g. the file the fake microphone plays).
 */
export async function launchChromium(extraFlags: readonly string[] = []): Promise<Chromium> {
  const profile = await mkdtemp(join(tmpdir(), 'quorvane-e2e-profile-'));
  const context = await chromium.launchPersistentContext(profile, {
    executablePath: process.env.QUORVANE_CHROMIUM ?? '/usr/bin/chromium',
    headless: true,
    args: [...FLAGS, ...extraFlags],
    viewport: { width: 580, height: 720 },
  });
  return {
    context,
    async close() {
      await context.close();
      await rm(profile, { recursive: true, force: true });
    },
  };
}
