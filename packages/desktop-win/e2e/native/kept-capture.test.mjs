// A web process that ends costs the user nothing they made, in the real program: the web process is
// killed (SIGKILL) and the shell reloads the page.
// - During an open review: the page comes back signed in with the review as it was (the edited title,
//   the destination picked in the capture view), and nothing is sent until the user presses Create,
//   once. WebDriver's session ends with the web process it drove, so from the kill on the test reads
//   the screen and the stand-in, and presses Create with the X server's pointer.
//   The network process is killed first: WebKit keeps the page's session storage there, and the
//   shell's keeping of the capture must not depend on it.
// - While a take is being transcribed: after the reload the kept take is transcribed again, and
//   nothing is created. What was kept also outlives the program: its next run finds it.
// - While a take is being recorded: the page loaded anew says that the take was lost.
// The page logs what it brought back (under QUORVANE_LOG=debug the program writes the page's console
// to its standard error): each step after a kill waits for that line of the page loaded anew before it
// reads the screen, so the last frame of the killed page is never taken for the new one.
//   scripts/with-display.sh node packages/desktop-win/e2e/native/run.mjs kept-capture.test.mjs

import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import { copyFileSync, mkdtempSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { setTimeout as sleep } from 'node:timers/promises';
import { after, before, test } from 'node:test';

import { adminClient, seedAsanaUser } from './backend.mjs';
import { windowsOf } from './desktop-hosts.mjs';
import { ARTIFACTS_DIR, BACKEND_URL, PROGRAM } from './paths.mjs';
import { ProgramSession, buttonNamed, waitFor } from './webdriver.mjs';

const EMAIL = 'kept.capture@example.com';
const PASSWORD = 'kept-capture-password';
const REVIEW = '[role="dialog"][aria-modal="true"]';
const TITLE = 'input[aria-label="Title"]';
const EDITED_TITLE = 'Kept across the crash';
const PICKED = 'Product Roadmap';
const TRANSCRIBE = '/api/transcribe';
const CREATE = '/api/tasks/create-integration';

let dataHome;
let admin;
let seeded;
let session;
let shots;

const requestsTo = async (method, path) =>
  (await admin.requests()).filter((entry) => entry.method === method && entry.path === path);

async function recordTwoSeconds() {
  await session.click('button[aria-label="Start recording"]');
  await session.waitForSelector('button[aria-label="Stop recording"]');
  await waitFor(async () => (await session.recordingClockSeconds()) >= 2, {
    what: 'two seconds on the recording clock',
  });
  await session.click('button[aria-label="Stop recording"]');
}

const BROUGHT_BACK = '[keptCapture] Brought back';
const INTERRUPTED = '[keptCapture] A take was being recorded when the page ended';
/** How many pages of this run have brought back `what`. */
const broughtBack = (what) =>
  session
    .stderr()
    .split('\n')
    .filter((line) => line.includes(BROUGHT_BACK) && line.includes(what)).length;

/** Kills the web process, then waits for the page loaded anew to bring back `what`. */
async function killAndWaitForRestore(what) {
  const before = broughtBack(what);
  await session.killWebProcess();
  await waitFor(() => broughtBack(what) > before, { what: `the page loaded anew to bring back ${what}` });
}

/** The screen's pixels in `box` (screen coordinates), as a PNG file. */
function grab(box, name) {
  const file = join(shots, `${name}.png`);
  execFileSync('import', ['-window', 'root', '-crop', `${box.width}x${box.height}+${box.x}+${box.y}`, file]);
  return file;
}

/**
 * Whether two pictures of one size show the same: at most 2 % of the pixels more than a little apart
 * (text is drawn anew on reload and its edges may be smoothed a little differently).
 */
function looksSame(a, b) {
  let differing;
  try {
    execFileSync('compare', ['-metric', 'AE', '-fuzz', '10%', a, b, 'null:'], { stdio: 'pipe' });
    return true;
  } catch (error) {
    differing = Number.parseFloat(String(error.stderr));
  }
  const [width, height] = execFileSync('identify', ['-format', '%w %h', a], { encoding: 'utf8' }).split(' ');
  return Number.isFinite(differing) && differing <= 0.02 * Number(width) * Number(height);
}

before(async () => {
  admin = await adminClient();
  seeded = await seedAsanaUser(admin, { email: EMAIL, password: PASSWORD });
  dataHome = mkdtempSync(join(tmpdir(), 'qv-e2e-kept-'));
  shots = mkdtempSync(join(tmpdir(), 'qv-e2e-kept-shots-'));
  session = await ProgramSession.start(PROGRAM, { dataHome, env: { QUORVANE_LOG: 'debug' } });
});

after(async () => {
  await session?.stop().catch((error) => console.error(error));
  for (const folder of [dataHome, shots]) {
    if (folder) rmSync(folder, { recursive: true, force: true, maxRetries: 20, retryDelay: 50 });
  }
});

test('signs in, picks a destination that is not saved and reviews a take', async () => {
  await session.waitForSignInCard();
  await session.type('#auth-email', EMAIL);
  await session.type('#auth-password', PASSWORD);
  await session.click(buttonNamed('Welcome Back'));
  await session.waitForText('Tap the orb to start', { timeoutMs: 120000 });

  await session.click('button[id^="destination-"]');
  await session.click({ xpath: `//section[@aria-label="Projects"]//button[normalize-space()="${PICKED}"]` });
  await waitFor(
    async () =>
      (await session.execute(`return document.querySelector('button[id^="destination-"]')?.textContent.trim()`)) ===
      PICKED,
    { what: `the picker to show ${PICKED}` },
  );

  await recordTwoSeconds();
  await session.waitForSelector(REVIEW, { timeoutMs: 120000 });
  await session.replaceText(TITLE, EDITED_TITLE);
});

test('a web process killed under an open review: the review comes back as it was and sends only on Create', async () => {
  // Where Create shows on the screen, and how it looks there (the pointer is elsewhere). The dialog
  // grows as its parts render, moving Create: its place counts once it held for a second.
  const createPlace = () =>
    session.execute(
      `const button = [...document.querySelectorAll(arguments[0] + ' button')].find((b) => b.textContent.trim() === 'Create in Asana');
       button.blur();
       const box = button.getBoundingClientRect();
       return { x: Math.round(box.x), y: Math.round(box.y), width: Math.round(box.width), height: Math.round(box.height) };`,
      [REVIEW],
    );
  let create = await createPlace();
  let heldSince = Date.now();
  await waitFor(
    async () => {
      const now = await createPlace();
      if (JSON.stringify(now) !== JSON.stringify(create)) [create, heldSince] = [now, Date.now()];
      return Date.now() - heldSince >= 1000;
    },
    { intervalMs: 200, what: 'the review’s Create to keep its place' },
  );
  const place = windowsOf(session.pid).sort((a, b) => b.width * b.height - a.width * a.height)[0];
  const box = { ...create, x: place.x + create.x, y: place.y + create.y };
  execFileSync('xdotool', ['mousemove', '0', '0']);
  // How Create looks once the page has settled (the screenshot waits for its animations and a
  // painted frame): an early grab of the screen could show the dialog still coming up.
  const shown = join(shots, 'create-before.png');
  const { x, y, width, height } = create;
  execFileSync('convert', [
    await session.screenshot('kept-capture-review'),
    '-crop',
    `${width}x${height}+${x}+${y}`,
    '+repage',
    shown,
  ]);
  const transcriptions = (await requestsTo('POST', TRANSCRIBE)).length;

  // Session storage went with the network process after about 4 s: waited for longer.
  await session.killNetworkProcess();
  await sleep(6000);
  await killAndWaitForRestore('a review, a held take');
  // Create shows again once the reloaded page has brought the review back; it shows the same for a
  // second (the page still settling can move it) before the pointer presses it.
  let since = null;
  await waitFor(
    () => {
      if (!looksSame(shown, grab(box, 'create-after'))) since = null;
      else since ??= Date.now();
      return since !== null && Date.now() - since >= 1000;
    },
    { intervalMs: 200, what: 'the review’s Create to show again after the reload' },
  ).catch((error) => {
    // What the button's place showed after the kill, and the whole window (the review before it is
    // native-kept-capture-review.png).
    copyFileSync(grab(box, 'create-after'), join(ARTIFACTS_DIR, 'native-kept-capture-create-after.png'));
    copyFileSync(grab(place, 'window-after'), join(ARTIFACTS_DIR, 'native-kept-capture-window-after.png'));
    throw error;
  });
  // Signed in (the review's page asked with the session), and nothing sent or transcribed by itself.
  assert.deepEqual(await requestsTo('POST', CREATE), []);
  assert.equal((await requestsTo('POST', TRANSCRIBE)).length, transcriptions);

  execFileSync('xdotool', ['mousemove', String(box.x + box.width / 2), String(box.y + box.height / 2), 'click', '1']);
  await waitFor(async () => (await requestsTo('POST', CREATE)).length === 1, { what: 'the create request' });
  const listed = await fetch(`${BACKEND_URL}/api/tasks`, { headers: { authorization: `Bearer ${seeded.token}` } });
  const { data: tasks } = await listed.json();
  assert.deepEqual(
    tasks.map((task) => ({ title: task.title, projectName: task.projectName })),
    [{ title: EDITED_TITLE, projectName: PICKED }],
  );
  assert.deepEqual(
    (await requestsTo('POST', CREATE)).map((entry) => entry.status),
    [201],
  );
  assert.equal(session.exitCode(), null);
});

test('a web process killed while a take is transcribed: the kept take is transcribed after the reload', async () => {
  // WebDriver's session went with the killed web process: the program starts again on the same data
  // folder, still signed in, under a new driver.
  await session.stop();
  session = await ProgramSession.start(PROGRAM, { dataHome, env: { QUORVANE_LOG: 'debug' } });
  await session.waitForText('Tap the orb to start', { timeoutMs: 120000 });
  // The shell kept the pick across the program's end; the review was sent, so it and its take are gone.
  await waitFor(() => broughtBack('the pick') === 1, { what: 'the new run to bring back the pick' });
  assert.equal(broughtBack('a review'), 0);
  assert.equal(broughtBack('a held take'), 0);
  await admin.clearRequests();
  // Transcriptions are held: the killed page's, and then the one the page loaded anew sends with the
  // kept take. (A fault limited to one request leaves the list as it takes it, so its hold could
  // never be seen there.)
  const hold = await admin.addFault({ method: 'POST', path: TRANSCRIBE, hold: true });
  const held = async () => (await admin.faults()).find((fault) => fault.id === hold.id)?.held ?? 0;
  await recordTwoSeconds();
  await waitFor(async () => (await held()) === 1, { what: 'the transcription to be held' });

  await killAndWaitForRestore('a held take');
  await waitFor(async () => (await held()) === 2, { what: 'the kept take’s transcription after the reload' });
  await admin.releaseFault(hold.id);
  await waitFor(async () => (await requestsTo('POST', TRANSCRIBE)).some((entry) => entry.status === 200), {
    what: 'the kept take to be transcribed',
  });
  assert.deepEqual(await requestsTo('POST', CREATE), []);
  assert.equal(session.exitCode(), null);
});

test('a web process killed while a take is recorded: the page loaded anew says the take was lost', async () => {
  await session.stop();
  session = await ProgramSession.start(PROGRAM, { dataHome, env: { QUORVANE_LOG: 'debug' } });
  // The take transcribed above came back under review: it is discarded first.
  await session.waitForSelector(REVIEW, { timeoutMs: 120000 });
  await session.click(buttonNamed('Discard'));
  await session.waitForText('Tap the orb to start', { timeoutMs: 120000 });
  await admin.clearRequests();
  await session.click('button[aria-label="Start recording"]');
  await session.waitForSelector('button[aria-label="Stop recording"]');
  await waitFor(async () => (await session.recordingClockSeconds()) >= 1, { what: 'the recording clock to run' });

  const interrupted = () => session.stderr().split(INTERRUPTED).length - 1;
  await session.killWebProcess();
  await waitFor(() => interrupted() === 1, { what: 'the page loaded anew to find the interrupted take' });
  // Nothing of the take is sent, and a later page does not say it again.
  await killAndWaitForRestore('the pick');
  assert.equal(interrupted(), 1);
  assert.deepEqual(await requestsTo('POST', TRANSCRIBE), []);
  assert.equal(session.exitCode(), null);
});
