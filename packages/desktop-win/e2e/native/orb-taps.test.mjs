// Taps on the orb at the seams of a take, in the real program with WebKit's mock microphone: a double
// click that stops a HUD take starts no second take, and a second tap while the capture starts never
// leaves a live microphone behind an idle orb. What is transcribed is always the take the user saw.
//   scripts/with-display.sh node packages/desktop-win/e2e/native/run.mjs orb-taps.test.mjs

import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import { mkdtempSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { after, before, test } from 'node:test';
import { tsImport } from 'tsx/esm/api';

import { adminClient, seedAsanaUser } from './backend.mjs';
import { windowsOf } from './desktop-hosts.mjs';
import { PROGRAM } from './paths.mjs';
import { ProgramSession, buttonNamed, waitFor } from './webdriver.mjs';

const { readWebmAudio } = await tsImport('../../../local-backend/src/webm.ts', import.meta.url);

const EMAIL = 'orb.taps@example.com';
const PASSWORD = 'orb-taps-password';
const CAPTURE_VIEW = '[aria-label="Voice capture"]';
const REVIEW = '[role="dialog"][aria-modal="true"]';
const STOP = 'button[aria-label="Stop recording"]';
const START = 'button[aria-label="Start recording"]';

let dataHome;
let session;

/**
 * The page keeps every recording handed to an upload form, every microphone it opened and how many
 * it asked for; while `window.__qvHoldStart` is a promise, the capture's start waits for it.
 */
const WATCH_PAGE = `
  window.__qvUploads = [];
  window.__qvStreams = [];
  window.__qvStarts = 0;
  window.__qvHoldStart = null;
  const append = FormData.prototype.append;
  FormData.prototype.append = function (name, value, ...rest) {
    if (name === 'audio' && value instanceof Blob) window.__qvUploads.push(value);
    return append.call(this, name, value, ...rest);
  };
  const devices = navigator.mediaDevices;
  const open = devices.getUserMedia.bind(devices);
  devices.getUserMedia = async (constraints) => {
    window.__qvStarts += 1;
    if (window.__qvHoldStart) await window.__qvHoldStart;
    const stream = await open(constraints);
    window.__qvStreams.push(stream);
    return stream;
  };`;

const liveMicrophone = () =>
  session.execute(
    `return window.__qvStreams.some((stream) => stream.getAudioTracks().some((track) => track.readyState === 'live'))`,
  );
const uploads = () => session.execute('return window.__qvUploads.length');

/** The milliseconds of audio in the `index`th upload, read from its WebM. */
async function uploadedMs(index) {
  const base64 = await session.executeAsync(
    `const done = arguments[arguments.length - 1];
     window.__qvUploads[arguments[0]].arrayBuffer().then((buffer) => {
       let text = '';
       for (const byte of new Uint8Array(buffer)) text += String.fromCharCode(byte);
       done(btoa(text));
     });`,
    [index],
  );
  return readWebmAudio(new Uint8Array(Buffer.from(base64, 'base64'))).durationMs;
}

/**
 * Clicks the orb `selector` with the pointer, through the X server as a user's clicks come: `count`
 * clicks `gapMs` apart (GTK counts two within its double-click time as a double click).
 */
async function clickOrb(selector, { count = 1, gapMs = 0 } = {}) {
  const orb = await session.execute(
    `const box = document.querySelector(arguments[0]).getBoundingClientRect();
     return { x: Math.round(box.x + box.width / 2), y: Math.round(box.y + box.height / 2),
              width: window.innerWidth, height: window.innerHeight };`,
    [selector],
  );
  // The window may still settle (the HUD in its corner): its place is read just before pointing.
  const windows = windowsOf(session.pid).filter((window) => !window.overrideRedirect);
  const place =
    windows.find((window) => window.width === orb.width && window.height === orb.height) ??
    windows.sort((a, b) => b.width * b.height - a.width * a.height)[0];
  assert.ok(place, 'the program window on the screen');
  execFileSync('xdotool', ['mousemove', '--sync', String(place.x + orb.x), String(place.y + orb.y)]);
  execFileSync('xdotool', ['click', '--repeat', String(count), '--delay', String(gapMs), '1']);
}

/** Watches for `ms` that no take starts: no orb offers to stop one and no microphone is open. */
async function noTakeFor(ms) {
  const until = Date.now() + ms;
  while (Date.now() < until) {
    const seen = await session.execute(
      `return { stop: document.querySelector(arguments[0]) !== null,
                live: window.__qvStreams.some((s) => s.getAudioTracks().some((t) => t.readyState === 'live')) }`,
      [STOP],
    );
    assert.deepEqual(seen, { stop: false, live: false }, 'a take started after the stop');
    await new Promise((resolve) => setTimeout(resolve, 50));
  }
}

async function discardReview() {
  await session.waitForSelector(REVIEW, { timeoutMs: 30000 });
  await session.click(buttonNamed('Discard'));
  await waitFor(() => session.execute(`return document.querySelector(arguments[0]) === null`, [REVIEW]), {
    what: 'the review to close',
  });
}

before(async () => {
  const admin = await adminClient();
  await seedAsanaUser(admin, { email: EMAIL, password: PASSWORD });
  dataHome = mkdtempSync(join(tmpdir(), 'qv-e2e-orb-taps-'));
  session = await ProgramSession.start(PROGRAM, { dataHome, env: { QUORVANE_LOG: 'debug' } });
  await session.waitForSignInCard();
  await session.type('#auth-email', EMAIL);
  await session.type('#auth-password', PASSWORD);
  await session.click(buttonNamed('Welcome Back'));
  await session.waitForSelector(CAPTURE_VIEW, { timeoutMs: 30000 });
  await session.waitForText('Tap the orb to start', { timeoutMs: 30000 });
  await session.execute(WATCH_PAGE);
});

after(async () => {
  await session?.stop().catch((error) => console.error(error));
  if (dataHome) rmSync(dataHome, { recursive: true, force: true, maxRetries: 20, retryDelay: 50 });
});

for (const gapMs of [100, 300]) {
  test(`a double click ${gapMs} ms apart that stops a HUD take starts no second take`, async () => {
    await session.execute(`document.querySelector('button[aria-label="Switch to mini HUD"]').click();`);
    await session.waitForSelector('button[aria-label="Expand to full app"]', { timeoutMs: 15000 });
    await waitFor(() => session.execute('return window.innerWidth === 150 && window.innerHeight === 150'), {
      what: 'the window in the HUD shape',
    });
    const before = await uploads();
    await clickOrb(START);
    await session.waitForSelector(STOP, { timeoutMs: 30000 });
    await waitFor(async () => (await session.recordingClockSeconds()) >= 3, {
      what: 'three seconds on the recording clock',
    });
    await clickOrb(STOP, { count: 2, gapMs });
    await noTakeFor(2000);

    // Nothing transcribes in the HUD: back in the full layout the take is, whole.
    await session.execute(`document.querySelector('button[aria-label="Expand to full app"]').click();`);
    await session.waitForSelector(REVIEW, { timeoutMs: 30000 });
    assert.equal(await uploads(), before + 1);
    const ms = await uploadedMs(before);
    assert.ok(ms >= 2800, `${ms} ms of audio in the review of a take of more than 3 s`);
    await discardReview();
    assert.equal(await liveMicrophone(), false);
  });
}

test('a second tap while the capture starts leaves no live microphone behind an idle orb', async () => {
  await session.waitForText('Tap the orb to start', { timeoutMs: 30000 });
  const before = await uploads();
  const startsBefore = await session.execute('return window.__qvStarts');
  await session.execute(`window.__qvHoldStart = new Promise((resolve) => (window.__qvReleaseStart = resolve));`);
  await session.click(START);
  await waitFor(() => session.execute('return window.__qvStarts > arguments[0]', [startsBefore]), {
    what: 'the capture to ask for the microphone',
  });
  // The orb says the take is starting from the tap on, not "Tap the orb to start".
  await session.waitForText('Starting...', { timeoutMs: 5000 });
  // A second tap, past the double-click time: a tap of its own while the take starts.
  await new Promise((resolve) => setTimeout(resolve, 450));
  await session.click(STOP);
  await session.execute('window.__qvHoldStart = null; window.__qvReleaseStart();');

  // Either the take goes on and shows, or it was cancelled and the microphone let go: never between.
  let shownAt = null;
  const until = Date.now() + 3000;
  while (Date.now() < until) {
    const seen = await session.execute(
      `const text = document.body.innerText;
       return { recording: text.includes('Recording...'), idle: text.includes('Tap the orb to start'),
                live: window.__qvStreams.some((s) => s.getAudioTracks().some((t) => t.readyState === 'live')) }`,
    );
    assert.ok(!(seen.idle && seen.live), 'a live microphone behind an idle orb');
    if (seen.recording) shownAt ??= Date.now();
    await new Promise((resolve) => setTimeout(resolve, 50));
  }
  assert.equal(await uploads(), before, 'nothing is transcribed before a take the user saw');

  // The next take the user sees is the one transcribed, and only what they saw of it.
  if (shownAt === null) {
    await session.waitForText('Tap the orb to start');
    await session.click(START);
    await session.waitForText('Recording...', { timeoutMs: 30000 });
    shownAt = Date.now();
  }
  await waitFor(async () => (await session.recordingClockSeconds()) >= 2, { what: 'two seconds on the clock' });
  await session.click(STOP);
  const seenMs = Date.now() - shownAt;
  await session.waitForSelector(REVIEW, { timeoutMs: 30000 });
  assert.equal(await uploads(), before + 1);
  const ms = await uploadedMs(before);
  // Up to one look at the page late in seeing the take shown.
  assert.ok(ms <= seenMs + 600, `${ms} ms of audio for a take shown for ${seenMs} ms`);
  await discardReview();
  await waitFor(async () => !(await liveMicrophone()), { what: 'the microphone to be let go' });
});
