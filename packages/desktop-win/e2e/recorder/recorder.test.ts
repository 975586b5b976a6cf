import { mkdtemp, rm } from 'node:fs/promises';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { fileURLToPath } from 'node:url';
import react from '@vitejs/plugin-react';
import type { Page } from 'playwright-core';
import { build } from 'vite';
import { afterAll, beforeAll, describe, expect, it } from 'vitest';
import { launchChromium, type Chromium } from '../browser/harness/chromium.js';
import { readWebm } from '../../src/recorder/testing/readWebm.js';
import type { RecordedProbe } from './page/probe.js';
import { serveSite, type StaticSite } from './staticSite.js';

const PAGE_DIR = fileURLToPath(new URL('./page/', import.meta.url));
const PUBLIC_DIR = fileURLToPath(new URL('../../public/', import.meta.url));
const WORKLET_PATH = '/recorder/pcm-capture.worklet.js';
const SECONDS = 1.5;

let outDir: string;
let site: StaticSite;
let browser: Chromium;

beforeAll(async () => {
  outDir = await mkdtemp(join(tmpdir(), 'quorvane-recorder-probe-'));
  // Built like the client (same public files, no preload polyfill), so the worklet and the lazily
  // loaded muxer are served as the shell serves them.
  await build({
    configFile: false,
    root: PAGE_DIR,
    publicDir: PUBLIC_DIR,
    plugins: [react()],
    logLevel: 'warn',
    build: { outDir, emptyOutDir: true, modulePreload: { polyfill: false } },
  });
  site = await serveSite(outDir);
  browser = await launchChromium();
});

afterAll(async () => {
  await browser?.close();
  await site?.close();
  if (outDir) await rm(outDir, { recursive: true, force: true });
});

/** Opens the probe page; `problems` collects its errors and failed loads (bar the favicon Chromium asks for). */
async function openProbe(engine: string): Promise<{ page: Page; problems: string[] }> {
  const page = await browser.context.newPage();
  const problems: string[] = [];
  page.on('console', (message) => {
    if (message.type() === 'error' && !message.text().startsWith('Failed to load resource'))
      problems.push(message.text());
  });
  page.on('response', (response) => {
    const path = new URL(response.url()).pathname;
    if (response.status() >= 400 && path !== '/favicon.ico') problems.push(`${response.status()} ${path}`);
  });
  page.on('pageerror', (error) => problems.push(error.message));
  await page.goto(`${site.origin}/?engine=${engine}`);
  await page.waitForFunction(() => window.recorderProbe !== undefined);
  return { page, problems };
}

describe.each([
  ['mediarecorder', 'MediaRecorder'],
  ['webcodecs', 'WebCodecs'],
] as const)('recording in Chromium with ?engine=%s', (engine, expectedEngine) => {
  let page: Page;
  let problems: string[];
  let requests: string[];
  let recorded: RecordedProbe;
  let bytes: Uint8Array;

  beforeAll(async () => {
    ({ page, problems } = await openProbe(engine));
    const before = site.requests.length;
    recorded = await page.evaluate((seconds) => window.recorderProbe!.record(seconds), SECONDS);
    bytes = Buffer.from(recorded.base64, 'base64');
    requests = site.requests.slice(before);
  });

  afterAll(() => page?.close());

  it(`takes the ${expectedEngine} path under the shell's content policy without errors`, () => {
    expect(recorded.engine).toBe(expectedEngine);
    // The worklet comes from the page's own origin, and the WebCodecs engine with its muxer loads
    // only when a recording starts on that path.
    const lazy = requests.filter((path) => path === WORKLET_PATH || /\/webCodecsCapture-[\w-]+\.js$/.test(path));
    expect(lazy).toHaveLength(expectedEngine === 'WebCodecs' ? 2 : 0);
    expect(problems).toEqual([]);
  });

  it('publishes one audio/webm recording whose header says WebM with an Opus track', () => {
    expect(recorded.type).toBe('audio/webm');
    expect([...bytes.subarray(0, 4)]).toEqual([0x1a, 0x45, 0xdf, 0xa3]);
    const webm = readWebm(bytes);
    expect(webm.docType).toBe('webm');
    expect(webm.tracks.map((track) => track.codecId)).toEqual(['A_OPUS']);
    if (expectedEngine === 'WebCodecs') {
      expect(webm.tracks[0]).toMatchObject({ channels: 1, samplingFrequency: 48_000 });
    }
  });

  it('decodes to about the recorded length, with the microphone audible in it', async () => {
    const decoded = await page.evaluate((base64) => window.recorderProbe!.decode(base64), recorded.base64);
    expect(recorded.recordedSeconds).toBeGreaterThanOrEqual(SECONDS);
    expect(decoded.duration).toBeGreaterThan(recorded.recordedSeconds - 0.4);
    expect(decoded.duration).toBeLessThan(recorded.recordedSeconds + 0.4);
    expect(decoded.peak).toBeGreaterThan(0.01);
  });

  it('publishes both of two takes made back to back, in order', async () => {
    const takes = await page.evaluate(() => window.recorderProbe!.recordBackToBack([1.2, 0.5]));
    expect(takes).toHaveLength(2);
    const decode = (base64: string) => page.evaluate((data) => window.recorderProbe!.decode(data), base64);
    const durations = await Promise.all(takes.map(async (take) => (await decode(take.base64)).duration));
    takes.forEach((take, i) => {
      expect(take.type).toBe('audio/webm');
      expect(durations[i]).toBeGreaterThan(take.recordedSeconds - 0.4);
      expect(durations[i]).toBeLessThan(take.recordedSeconds + 0.4);
    });
    expect(problems).toEqual([]);
  });
});
