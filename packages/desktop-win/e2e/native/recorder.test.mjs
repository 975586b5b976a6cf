// The microphone inside the real program: the client's recorder, on the probe page the e2e build
// carries, records from WebKit's mock capture device (automation builds only) and publishes WebM/Opus.
// Who may record is media-permission.test.mjs's subject: a driven page is granted by WebKit itself.
//   scripts/with-display.sh node packages/desktop-win/e2e/native/run.mjs recorder.test.mjs

import assert from 'node:assert/strict';
import { after, before, test } from 'node:test';
import { tsImport } from 'tsx/esm/api';

import { PROGRAM } from './paths.mjs';
import { ProgramSession, waitFor } from './webdriver.mjs';

const PROBE_PAGE = 'app://localhost/e2e/recorder/page/index.html';
const WORKLET_PATH = '/recorder/pcm-capture.worklet.js';
const SECONDS = 1.5;

const { readWebm } = await tsImport('../../src/recorder/testing/readWebm.ts', import.meta.url);

let session;
let recorded;
let bytes;

before(async () => {
  session = await ProgramSession.start(PROGRAM, { env: { QUORVANE_LOG: 'debug' } });
  await session.navigate(PROBE_PAGE);
  // A client built without its probes answers the address with its own page.
  assert.equal(
    await session.execute('return document.title'),
    'Recorder probe',
    'the program carries no recorder probe page: build it with scripts/build.sh --e2e',
  );
  await waitFor(() => session.execute('return window.recorderProbe !== undefined'), { what: 'the recorder probe' });
  recorded = await session.executeAsync(
    `const done = arguments[arguments.length - 1];
     window.recorderProbe.record(arguments[0]).then(done, (error) => done({ error: String(error) }));`,
    [SECONDS],
  );
  assert.equal(recorded.error, undefined, `the probe failed to record: ${recorded.error}`);
  bytes = Buffer.from(recorded.base64, 'base64');
});

after(async () => {
  await session?.stop();
});

test("the recorder writes WebM itself: this engine's MediaRecorder cannot", () => {
  assert.equal(recorded.engine, 'WebCodecs');
});

test('one audio/webm recording whose header says WebM with a mono 48 kHz Opus track', () => {
  assert.equal(recorded.type, 'audio/webm');
  assert.deepEqual([...bytes.subarray(0, 4)], [0x1a, 0x45, 0xdf, 0xa3]);
  const webm = readWebm(bytes);
  assert.equal(webm.docType, 'webm');
  assert.deepEqual(webm.tracks, [{ codecId: 'A_OPUS', channels: 1, samplingFrequency: 48000 }]);
  // Each packet at its own time, although the engine stamps a whole batch of them with one.
  const steps = webm.blockStartsMs.slice(1).map((start, index) => start - webm.blockStartsMs[index]);
  assert.ok(steps.length > 0 && steps.every((step) => step === 20), `block steps ${steps.join(', ')}`);
});

test('the recording decodes to about the recorded length, with the microphone audible in it', async () => {
  const decoded = await session.executeAsync(
    `const done = arguments[arguments.length - 1];
     window.recorderProbe.decode(arguments[0]).then(done, (error) => done({ error: String(error) }));`,
    [recorded.base64],
  );
  assert.equal(decoded.error, undefined, `the engine could not decode the recording: ${decoded.error}`);
  assert.ok(recorded.recordedSeconds >= SECONDS, `recorded ${recorded.recordedSeconds} s`);
  assert.ok(
    Math.abs(decoded.duration - recorded.recordedSeconds) < 0.4,
    `decoded ${decoded.duration} s of a ${recorded.recordedSeconds} s recording`,
  );
  assert.ok(decoded.peak > 0.01, `peak ${decoded.peak}`);
});

test('two takes made back to back are both published, in order', async () => {
  const takes = await session.executeAsync(
    `const done = arguments[arguments.length - 1];
     window.recorderProbe.recordBackToBack(arguments[0]).then(done, (error) => done({ error: String(error) }));`,
    [[1.2, 0.5]],
  );
  assert.equal(takes.error, undefined, `the probe failed to record: ${takes.error}`);
  assert.equal(takes.length, 2, `${takes.length} of 2 takes were published`);
  for (const take of takes) {
    const decoded = await session.executeAsync(
      `const done = arguments[arguments.length - 1];
       window.recorderProbe.decode(arguments[0]).then(done, (error) => done({ error: String(error) }));`,
      [take.base64],
    );
    assert.ok(
      Math.abs(decoded.duration - take.recordedSeconds) < 0.4,
      `decoded ${decoded.duration} s of a ${take.recordedSeconds} s take`,
    );
  }
});

test('the audio worklet is served from the shell as JavaScript', async () => {
  const served = await session.executeAsync(
    `const done = arguments[arguments.length - 1];
     fetch(arguments[0]).then(async (response) => done({
       status: response.status, type: response.headers.get('content-type'), body: await response.text() }));`,
    [WORKLET_PATH],
  );
  assert.equal(served.status, 200);
  assert.equal(served.type, 'text/javascript');
  assert.match(served.body, /registerProcessor\(/);
});
