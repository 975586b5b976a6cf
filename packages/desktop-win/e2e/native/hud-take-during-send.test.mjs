// A take in the compact HUD while a send is in flight, in the real program: the review's Create is
// held by the stand-in, the user switches to the HUD, records there with WebKit's mock microphone and
// stops; the send then ends. Only the sent take is dropped: back in the full layout the new take is
// transcribed and its review opens, and the first task was created once.
//   scripts/with-display.sh node packages/desktop-win/e2e/native/run.mjs hud-take-during-send.test.mjs

import assert from 'node:assert/strict';
import { mkdtempSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { after, before, test } from 'node:test';

import { adminClient, seedAsanaUser } from './backend.mjs';
import { PROGRAM } from './paths.mjs';
import { ProgramSession, buttonNamed, waitFor } from './webdriver.mjs';

const EMAIL = 'hud.take@example.com';
const PASSWORD = 'hud-take-password';
const CAPTURE_VIEW = '[aria-label="Voice capture"]';
const REVIEW = '[role="dialog"][aria-modal="true"]';
const TITLE = 'input[aria-label="Title"]';
const TRANSCRIBE = '/api/transcribe';
const CREATE = '/api/tasks/create-integration';

let dataHome;
let admin;
let session;

const requestsTo = async (method, path) =>
  (await admin.requests()).filter((entry) => entry.method === method && entry.path === path);

/**
 * Records about two seconds by the orb's clock and stops with the orb. The HUD's controls are clicked
 * from the page: WebKitWebDriver counts their images, which take the pointer, as intercepting a click.
 */
async function recordTwoSeconds({ hud = false } = {}) {
  const clickOrb = (name) =>
    hud
      ? session.execute(`document.querySelector(arguments[0]).click();`, [`button[aria-label="${name}"]`])
      : session.click(`button[aria-label="${name}"]`);
  await clickOrb('Start recording');
  await session.waitForSelector('button[aria-label="Stop recording"]');
  await waitFor(async () => (await session.recordingClockSeconds()) >= 2, {
    what: 'two seconds on the recording clock',
  });
  await clickOrb('Stop recording');
}

before(async () => {
  admin = await adminClient();
  await seedAsanaUser(admin, { email: EMAIL, password: PASSWORD });
  dataHome = mkdtempSync(join(tmpdir(), 'qv-e2e-hud-take-'));
  session = await ProgramSession.start(PROGRAM, { dataHome, env: { QUORVANE_LOG: 'debug' } });
});

after(async () => {
  await session?.stop().catch((error) => console.error(error));
  if (dataHome) rmSync(dataHome, { recursive: true, force: true, maxRetries: 20, retryDelay: 50 });
});

test('signs in and reviews a first take', async () => {
  await session.waitForSignInCard();
  await session.type('#auth-email', EMAIL);
  await session.type('#auth-password', PASSWORD);
  await session.click(buttonNamed('Welcome Back'));
  await session.waitForSelector(CAPTURE_VIEW, { timeoutMs: 30000 });
  await session.waitForText('Tap the orb to start', { timeoutMs: 30000 }).catch(async (error) => {
    console.log('SHOT', await session.screenshot('hud-take-signed-in'));
    throw error;
  });

  await recordTwoSeconds();
  await session.waitForSelector(REVIEW, { timeoutMs: 20000 });
  await session.replaceText(TITLE, 'The first task');
});

test('a take made in the HUD while the send runs is transcribed once the send has ended', async () => {
  const hold = await admin.addFault({ method: 'POST', path: CREATE, hold: true });
  await session.click(buttonNamed('Create in Asana'));
  await session.waitForText('Sending task...');

  // The review covers the header: the switch is sent to the button itself.
  await session.execute(`document.querySelector('button[aria-label="Switch to mini HUD"]').click();`);
  await session.waitForSelector('button[aria-label="Expand to full app"]', { timeoutMs: 15000 });
  // A click while the window still takes the HUD's shape can land beside the orb.
  await waitFor(() => session.execute('return window.innerWidth === 150 && window.innerHeight === 150'), {
    what: 'the window in the HUD shape',
  });
  await recordTwoSeconds({ hud: true });
  await waitFor(() => session.execute(`return !document.querySelector('button[aria-label="Stop recording"]')`), {
    what: 'the HUD take to stop',
  });

  await admin.releaseFault(hold.id);
  await session.waitForText('Task Created', { timeoutMs: 15000 });
  await session.execute(`document.querySelector('button[aria-label="Expand to full app"]').click();`);
  await session.waitForSelector(REVIEW, { timeoutMs: 20000 });
  await waitFor(
    async () => (await session.execute(`return document.querySelector(arguments[0])?.value`, [TITLE])) !== '',
    {
      what: 'the new take’s parse in the review',
    },
  );
  assert.notEqual(
    await session.execute(`return document.querySelector(arguments[0]).value`, [TITLE]),
    'The first task',
  );

  const created = await requestsTo('POST', CREATE);
  assert.deepEqual(
    created.map((entry) => entry.status),
    [201],
  );
  assert.equal((await requestsTo('POST', TRANSCRIBE)).length, 2);
});
