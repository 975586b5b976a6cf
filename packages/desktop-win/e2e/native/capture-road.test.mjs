// The whole capture road in the real program: sign in, connect Todoist through the default browser,
// pick a destination, record a take by clicking the orb while someone speaks into the microphone,
// review and edit the parsed task, send it, and find it in the history. The voice comes through
// WebKitGTK's own capture path from a private PulseAudio server (speaking-microphone.mjs), not
// WebKit's mock device; the desktop notification reaches a private notification daemon.
//   scripts/with-display.sh node packages/desktop-win/e2e/native/run.mjs capture-road.test.mjs

import assert from 'node:assert/strict';
import { spawnSync } from 'node:child_process';
import { mkdtempSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { after, before, test } from 'node:test';
import { tsImport } from 'tsx/esm/api';

import { adminClient } from './backend.mjs';
import { shownNotification, startNotificationBus } from './notification-daemon.mjs';
import { BACKEND_URL, PROGRAM } from './paths.mjs';
import { installSignInBrowser } from './sign-in-browser.mjs';
import { MICROPHONE_LABEL, startSpeakingMicrophone } from './speaking-microphone.mjs';
import { ProgramSession, buttonNamed, waitFor } from './webdriver.mjs';

const { readWebm } = await tsImport('../../src/recorder/testing/readWebm.ts', import.meta.url);
// The stand-in's own reading of an upload, and the answer it derives from the recording's length.
const { readWebmAudio } = await tsImport('../../../local-backend/src/webm.ts', import.meta.url);
const { transcribe } = await tsImport('@quorvane/local-backend', import.meta.url);

const EMAIL = 'road.runner@example.com';
const PASSWORD = 'speak-a-task-aloud';
const SENTENCE = 'Remind me to buy oat milk on the way home';
const EDITED_TITLE = 'Buy oat milk on the way home';
const DESTINATION = 'Work';
const CAPTURE_VIEW = '[aria-label="Voice capture"]';
const REVIEW = '[role="dialog"][aria-modal="true"]';
const TRANSCRIBE = '/api/transcribe';
const CREATE = '/api/tasks/create-integration';

// Setup leaves PulseAudio's server out where PipeWire serves the desktop's sound (Debian's
// pipewire-audio conflicts with it), so such a machine skips the road rather than lose its sound.
const SKIP = spawnSync('pulseaudio', ['--version']).error
  ? 'no PulseAudio server program (pulseaudio) on this machine to speak into the microphone'
  : false;

let dataHome;
let admin;
let seeded;
let browser;
let bus;
let microphone;
let session;
/** What the stand-in answered for the take: the parse the review must show. */
let expected;
/** How long the take lay between the clicks on the orb, in ms. */
let takeMs;
/** The link of the task the stand-in created. */
let taskLink;

const requestsTo = async (method, path) =>
  (await admin.requests()).filter((entry) => entry.method === method && entry.path === path);

/** Whether an element matching `selector` has an element whose whole text is `text`. */
const shows = (selector, text) =>
  session.execute(
    `return [...document.querySelectorAll(arguments[0])].some((root) =>
       [...root.querySelectorAll('*')].some((element) => element.textContent.trim() === arguments[1]));`,
    [selector, text],
  );

/** Waits for the page's transitions to end: a control still moving in may not take a click yet. */
const settled = () =>
  session.executeAsync(
    `const done = arguments[arguments.length - 1];
     const ending = document.getAnimations()
       .filter((animation) => animation.effect?.getTiming().iterations !== Infinity);
     Promise.all(ending.map((animation) => animation.finished)).then(() => done(), () => done());`,
  );

before(async () => {
  if (SKIP) return;
  admin = await adminClient();
  seeded = await admin.seedUser({ email: EMAIL, password: PASSWORD });
  dataHome = mkdtempSync(join(tmpdir(), 'qv-e2e-road-'));
  browser = installSignInBrowser(dataHome);
  bus = await startNotificationBus(dataHome);
  assert.ok(bus.address, bus.reason);
  microphone = await startSpeakingMicrophone(join(dataHome, 'sound'), SENTENCE);
  session = await ProgramSession.start(PROGRAM, {
    dataHome,
    env: {
      QUORVANE_LOG: 'debug',
      // The system's capture devices (the test's sound server) rather than WebKit's mock device.
      QUORVANE_SYSTEM_MICROPHONE: '1',
      ...microphone.env,
      DBUS_SESSION_BUS_ADDRESS: bus.address,
    },
  });
});

after(async () => {
  // Every process ends, whichever of them failed to start or to stop.
  for (const stop of [() => session?.stop(), () => microphone?.stop(), () => bus?.stop?.()]) {
    await Promise.resolve()
      .then(stop)
      .catch((error) => console.error(error));
  }
  if (dataHome) rmSync(dataHome, { recursive: true, force: true, maxRetries: 20, retryDelay: 50 });
});

test('signs in and connects Todoist through the default browser', { skip: SKIP }, async () => {
  await session.waitForSignInCard();
  await session.type('#auth-email', EMAIL);
  await session.type('#auth-password', PASSWORD);
  await session.click(buttonNamed('Welcome Back'));
  await session.waitForSelector(CAPTURE_VIEW);

  await session.click('button[aria-label="Integrations"]');
  await session.waitForText('Manage Integrations');
  const tile = `//*[@data-testid="integration-tile-Todoist"]`;
  await session.click({ xpath: `${tile}//button[normalize-space()="Connect"]` });
  const finished = await waitFor(() => browser.steps().find((step) => step.done || step.error), {
    what: 'the browser to finish the sign-in',
  });
  assert.deepEqual(finished, { done: { link: 'quorvane://oauth/todoist/done?status=ok', code: 0 } });
  await session.waitForText('Todoist connected successfully!');
  await session.click('button[aria-label="Go back"]');
  await session.waitForSelector(CAPTURE_VIEW);
});

test("picks a destination in the capture view's picker", { skip: SKIP }, async () => {
  // The only connected tool is selected by itself; a new connection has no destination yet.
  await session.waitForText('Select Destination');
  await settled();
  await session.click('button[id^="destination-"]');
  await session.click({ xpath: `//section[@aria-label="Projects"]//button[normalize-space()="${DESTINATION}"]` });
  const picked = () =>
    session.execute(`return document.querySelector('button[id^="destination-"]')?.textContent.trim()`);
  await waitFor(async () => (await picked()) === DESTINATION, { what: `the picker to show ${DESTINATION}` });
  await session.waitForText('Tap the orb to start');
});

test('records a spoken take through the real microphone by clicking the orb', { skip: SKIP }, async () => {
  // The page keeps the recording it hands to the upload form, for the checks below.
  await session.execute(`
    window.__qvUploads = [];
    const append = FormData.prototype.append;
    FormData.prototype.append = function (name, value, ...rest) {
      if (name === 'audio' && value instanceof Blob) window.__qvUploads.push(value);
      return append.call(this, name, value, ...rest);
    };`);
  await admin.clearRequests();

  const clickedAt = Date.now();
  await session.click('button[aria-label="Start recording"]');
  await session.waitForSelector('button[aria-label="Stop recording"]');
  // The program records from the test's sound server, and WebKit lists only its microphone.
  await waitFor(() => microphone.recordingClients().length > 0, { what: 'the program to record from PulseAudio' });
  assert.deepEqual(microphone.recordingClients(), ['WebKitWebProcess']);
  const labels = await session.executeAsync(
    `const done = arguments[arguments.length - 1];
     navigator.mediaDevices.enumerateDevices().then(
       (devices) => done(devices.filter((device) => device.kind === 'audioinput').map((device) => device.label)),
       (error) => done([String(error)]));`,
  );
  assert.deepEqual(labels, [MICROPHONE_LABEL]);

  // About two seconds of speech by the orb's own clock, then the orb again to stop.
  await waitFor(async () => (await session.recordingClockSeconds()) >= 2, {
    what: 'two seconds on the recording clock',
  });
  await session.click('button[aria-label="Stop recording"]');
  takeMs = Date.now() - clickedAt;
  await waitFor(() => microphone.recordingClients().length === 0, { what: 'the program to stop recording' });
  await session.waitForSelector(REVIEW);
});

test('the stand-in received one WebM/Opus recording with the voice in it', { skip: SKIP }, async () => {
  const uploads = await requestsTo('POST', TRANSCRIBE);
  assert.deepEqual(
    uploads.map((entry) => entry.status),
    [200],
  );
  const base64 = await session.executeAsync(
    `const done = arguments[arguments.length - 1];
     const [audio] = window.__qvUploads;
     audio.arrayBuffer().then((buffer) => {
       let text = '';
       for (const byte of new Uint8Array(buffer)) text += String.fromCharCode(byte);
       done(btoa(text));
     });`,
  );
  assert.equal(await session.execute('return window.__qvUploads.length'), 1);
  const bytes = Buffer.from(base64, 'base64');
  const webm = readWebm(bytes);
  assert.equal(webm.docType, 'webm');
  assert.deepEqual(webm.tracks, [{ codecId: 'A_OPUS', channels: 1, samplingFrequency: 48000 }]);

  // The stand-in's reading of these bytes is about the two seconds recorded, and its answer follows
  // from it: the review must show exactly that parse.
  const audio = readWebmAudio(new Uint8Array(bytes));
  // At most what lay between the two clicks, however slowly a loaded machine got to the second.
  assert.ok(
    audio.durationMs >= 1800 && audio.durationMs <= takeMs + 500,
    `${audio.durationMs} ms of audio in ${takeMs} ms`,
  );
  expected = transcribe({ audioMs: audio.durationMs, integrationType: 'TODOIST' }).parsedTask;

  // Decoded by the engine itself: speech, not silence.
  const decoded = await session.executeAsync(
    `const done = arguments[arguments.length - 1];
     const bytes = Uint8Array.from(atob(arguments[0]), (char) => char.charCodeAt(0));
     new OfflineAudioContext(1, 1, 48000).decodeAudioData(bytes.buffer).then((audio) => {
       const samples = audio.getChannelData(0);
       let peak = 0;
       let sum = 0;
       for (const sample of samples) {
         peak = Math.max(peak, Math.abs(sample));
         sum += sample * sample;
       }
       done({ duration: audio.duration, peak, rms: Math.sqrt(sum / samples.length) });
     }, (error) => done({ error: String(error) }));`,
    [base64],
  );
  assert.equal(decoded.error, undefined, decoded.error);
  assert.ok(Math.abs(decoded.duration * 1000 - audio.durationMs) < 400, JSON.stringify(decoded));
  assert.ok(decoded.peak > 0.1 && decoded.rms > 0.01, `not speech: ${JSON.stringify(decoded)}`);
});

test('the review shows the parsed task; the edited title is sent once and reported', { skip: SKIP }, async () => {
  assert.equal(await shows(REVIEW, 'Review Task'), true);
  const title = `${REVIEW} input[aria-label="Title"]`;
  assert.equal(await session.execute('return document.querySelector(arguments[0]).value', [title]), expected.title);
  await session.clear(title);
  await session.type(title, EDITED_TITLE);
  assert.equal(await session.execute('return document.querySelector(arguments[0]).value', [title]), EDITED_TITLE);
  await settled();
  await session.click(buttonNamed('Create in Todoist'));

  // The result toast with its link into the tool.
  await session.waitForText('Task created in Todoist!');
  const link = await session.execute(
    `const toast = [...document.querySelectorAll('[role="status"]')]
       .find((element) => element.textContent.includes('Task created in Todoist!'));
     const anchor = toast?.querySelector('a');
     return anchor ? { text: anchor.textContent.trim(), href: anchor.href } : null;`,
  );
  assert.equal(link?.text, 'Open in Todoist ↗');
  assert.match(link.href, /^https:\/\/app\.todoist\.com\/app\/task\/\d+$/);
  taskLink = link.href;
  await waitFor(() => session.execute('return document.querySelector(arguments[0]) === null', [REVIEW]), {
    what: 'the review to close',
  });

  // Exactly one task, with the edited title and the rest of the parse, where the picker pointed.
  assert.equal((await requestsTo('POST', CREATE)).length, 1);
  const listed = await fetch(`${BACKEND_URL}/api/tasks`, { headers: { authorization: `Bearer ${seeded.token}` } });
  const { data: tasks } = await listed.json();
  assert.deepEqual(
    tasks.map((task) => ({
      title: task.title,
      description: task.description,
      projectName: task.projectName,
      url: task.externalUrl,
      source: task.source,
    })),
    [
      {
        title: EDITED_TITLE,
        description: expected.description,
        projectName: DESTINATION,
        url: taskLink,
        source: 'desktop-win',
      },
    ],
  );

  // The desktop notification, as the client words it, on the notification daemon.
  const shown = await shownNotification(bus, 'Task created in Todoist');
  assert.equal(shown.body.data, EDITED_TITLE);
  assert.equal(shown.appname.data, 'Quorvane');
});

test('the task appears in the history with its row', { skip: SKIP }, async () => {
  // The toast sits over the header; the user puts it away first.
  await session.click('[role="status"] button[aria-label="Dismiss notification"]');
  await waitFor(() => session.execute('return document.querySelector(\'[role="status"] a\') === null'), {
    what: 'the toast to go',
  });
  await settled();
  await session.click('button[aria-label="History"]');
  await session.waitForSelector('section[aria-label="Task History"]');
  const row = await waitFor(
    () =>
      session.execute(
        `const rows = [...document.querySelectorAll('ul[aria-label="Tasks"] > li')];
         return rows.length === 0 ? null : rows.map((row) => ({
           title: row.querySelector('p')?.textContent,
           text: row.innerText,
           link: row.querySelector('a')?.href ?? null,
           emblem: row.querySelector('[title]')?.getAttribute('title') ?? null,
         }));`,
      ),
    { what: 'the history rows' },
  );
  assert.equal(row.length, 1, JSON.stringify(row));
  const [task] = row;
  assert.equal(task.title, EDITED_TITLE);
  assert.equal(task.link, taskLink);
  assert.equal(task.emblem, 'Created on Windows desktop');
  assert.match(task.text, new RegExp(`Todoist[\\s\\S]*${DESTINATION}[\\s\\S]*Sent`));
});
