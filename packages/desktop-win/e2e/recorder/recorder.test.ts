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
async function openProbe(engine: string, asWebKit = false): Promise<{ page: Page; problems: string[] }> {
  const page = await browser.context.newPage();
  // Without client hints the page takes the engine for a WebKit one: the microphone then reaches the
  // audio context through a media element, as in WebKitGTK.
  if (asWebKit) await page.addInitScript(() => Reflect.deleteProperty(Navigator.prototype, 'userAgentData'));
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

/** How many objects of the page's `constructorName` are alive after a full collection. */
async function liveObjects(page: Page, constructorName: string): Promise<number> {
  const cdp = await page.context().newCDPSession(page);
  try {
    await cdp.send('HeapProfiler.collectGarbage');
    await cdp.send('HeapProfiler.collectGarbage');
    const { result: prototype } = await cdp.send('Runtime.evaluate', { expression: `${constructorName}.prototype` });
    const { objects } = await cdp.send('Runtime.queryObjects', { prototypeObjectId: prototype.objectId! });
    const { result } = await cdp.send('Runtime.callFunctionOn', {
      objectId: objects.objectId!,
      functionDeclaration: 'function () { return this.length; }',
      returnByValue: true,
    });
    return result.value as number;
  } finally {
    await cdp.detach();
  }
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

describe("WebKitGTK's road in Chromium (WebCodecs, the microphone through a media element)", () => {
  it('leaves no port of a finished take open: a collection takes each capture whole', async () => {
    const { page, problems } = await openProbe('webcodecs', true);
    try {
      // Each take has a worklet node whose port, left open, keeps node and processor alive. A port
      // of the latest takes may not be gone yet, so only about one per take tells the fault.
      const TAKES = 16;
      await page.evaluate(() => window.recorderProbe!.timedTake(0.3));
      const before = await liveObjects(page, 'MessagePort');
      for (let take = 0; take < TAKES; take++) await page.evaluate(() => window.recorderProbe!.timedTake(0.3));
      const after = await liveObjects(page, 'MessagePort');
      expect(after - before).toBeLessThan(TAKES / 2);
      expect(problems).toEqual([]);
    } finally {
      await page.close();
    }
  });
});
