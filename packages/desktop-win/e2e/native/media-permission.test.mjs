// Who may use the microphone. While WebDriver drives a page, WebKit grants getUserMedia itself, so
// these tests set the page up, detach the driver and ask from a key press: the program's own
// permission handling answers then, as for a user.
//   scripts/with-display.sh node packages/desktop-win/e2e/native/run.mjs media-permission.test.mjs

import assert from 'node:assert/strict';
import { afterEach, test } from 'node:test';

import { BACKEND_URL, PROGRAM } from './paths.mjs';
import { ProgramSession, waitFor } from './webdriver.mjs';
import { pressKey, visibleWindows } from './x11.mjs';

const REPORT = 'media-permission-report';

let session;

afterEach(async () => {
  await session?.stop();
  session = undefined;
});

/**
 * Opens `url`, and on the next key press asks for microphone, camera and both; answers what each
 * request gave ('granted' or the error's name). The page reports through its console, which a
 * program started with QUORVANE_LOG=debug writes out.
 */
async function askFromKeyPress(url) {
  session = await ProgramSession.start(PROGRAM, { env: { QUORVANE_LOG: 'debug' } });
  await session.navigate(url);
  await session.execute(
    `document.addEventListener('keydown', async () => {
       const ask = (constraints) => navigator.mediaDevices.getUserMedia(constraints).then(
         (stream) => { stream.getTracks().forEach((track) => track.stop()); return 'granted'; },
         (error) => error.name);
       const report = {
         audio: await ask({ audio: true }),
         video: await ask({ video: true }),
         audioAndVideo: await ask({ audio: true, video: true }),
       };
       console.warn(arguments[0] + ' ' + JSON.stringify(report));
     }, { once: true });`,
    [REPORT],
  );
  await session.detachDriver();
  pressKey(visibleWindows(session.pid)[0], 'space');
  const line = await waitFor(
    () =>
      session
        .stderr()
        .split('\n')
        .find((text) => text.includes(REPORT)),
    {
      what: 'the page to report its media requests',
    },
  );
  return JSON.parse(line.slice(line.indexOf('{')));
}

test("the shell's own pages get the microphone, and neither camera nor screen", async () => {
  const answers = await askFromKeyPress('app://localhost/e2e/recorder/page/index.html');
  assert.deepEqual(answers, { audio: 'granted', video: 'NotAllowedError', audioAndVideo: 'NotAllowedError' });
  // The refusals came from the program's policy, not from a missing device.
  assert.match(session.stderr(), /refused a WebKitUserMediaPermissionRequest from app:\/\/localhost/);
});

test('a page of another origin gets no microphone', async () => {
  const answers = await askFromKeyPress(`${BACKEND_URL}/`);
  assert.deepEqual(answers, { audio: 'NotAllowedError', video: 'NotAllowedError', audioAndVideo: 'NotAllowedError' });
  const refusal = `refused a WebKitUserMediaPermissionRequest from ${BACKEND_URL}`;
  assert.ok(session.stderr().includes(refusal), `no "${refusal}" in:\n${session.stderr()}`);
});
