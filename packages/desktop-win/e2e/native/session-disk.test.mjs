// The session store on a disk that fails under the running program: full while a token refresh
// saves the new pair, read-only at sign-out, the session file damaged. The program's data folder is
// a small tmpfs of the test's own, so the disk really is full or read-only for it (needs root to
// mount; skipped otherwise).
//   scripts/with-display.sh node packages/desktop-win/e2e/native/run.mjs session-disk.test.mjs

import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import { mkdirSync, mkdtempSync, rmSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { after, test } from 'node:test';

import { adminClient } from './backend.mjs';
import { PROGRAM } from './paths.mjs';
import { ProgramSession, buttonNamed, waitFor } from './webdriver.mjs';

const PASSWORD = 'correct-horse-battery';
const CAPTURE_VIEW = '[aria-label="Voice capture"]';
const root = process.getuid?.() === 0;

const cleanups = [];
after(async () => {
  for (const cleanup of cleanups.reverse()) await cleanup();
});

/** A data home whose data folder is a tmpfs of `size`; unmounted and removed after the file. */
function tmpfsDataHome(size) {
  const dataHome = mkdtempSync(join(tmpdir(), 'qv-e2e-disk-'));
  const data = join(dataHome, 'data');
  mkdirSync(data);
  execFileSync('mount', ['-t', 'tmpfs', '-o', `size=${size},mode=0755`, 'qv-e2e-disk', data]);
  cleanups.push(() => {
    execFileSync('umount', ['-l', data]);
    rmSync(dataHome, { recursive: true, force: true });
  });
  return { dataHome, data };
}

/** Fills the file system holding `folder` to its last byte. */
function fill(folder) {
  try {
    execFileSync('dd', ['if=/dev/zero', `of=${join(folder, 'filler')}`, 'bs=64k'], { stdio: 'ignore' });
  } catch {
    // dd stops at "No space left on device", which is the point.
  }
}

/** Whether each of `calls` ("METHOD /path") has had a successful answer. */
function answered(requests, calls) {
  return calls.every((call) =>
    requests.some((entry) => `${entry.method} ${entry.path}` === call && entry.status >= 200 && entry.status < 300),
  );
}

/** The program of the running test: one at a time, or a second start would hand over to it. */
let running;

async function signedIn(dataHome, email) {
  await running?.stop();
  const session = await ProgramSession.start(PROGRAM, { dataHome });
  running = session;
  cleanups.push(() => session.stop());
  await session.waitForSignInCard();
  await session.type('#auth-email', email);
  await session.type('#auth-password', PASSWORD);
  await session.click(buttonNamed('Welcome Back'));
  await session.waitForSelector(CAPTURE_VIEW);
  return session;
}

test(
  'a refresh on a full disk keeps the session for this run and says it could not be saved',
  { skip: !root },
  async () => {
    const admin = await adminClient();
    const email = 'disk.full@example.com';
    await admin.seedUser({ email, password: PASSWORD });
    await admin.seedTasks(email, [{ title: 'Water the plants' }]);
    const { dataHome, data } = tmpfsDataHome('48m');
    const session = await signedIn(dataHome, email);

    // The capture view's own first requests are answered before the tokens expire, so the refresh is
    // the history's. Were it theirs, its notice could appear over the header just as the click lands.
    const firstRequests = ['GET /api/integrations/status', 'POST /auth/sse-ticket'];
    await waitFor(async () => answered(await admin.requests(), firstRequests), { what: "the capture view's requests" });
    fill(data);
    await admin.expireTokens(email);
    // The history's request is refused, the refresh succeeds, its pair cannot be written.
    await session.click('button[aria-label="History"]');
    await session.waitForText('Water the plants');
    await session.waitForText(
      'Your sign-in could not be saved (the disk is full). You stay signed in until you close Quorvane.',
    );
    await session.screenshot('session-not-saved');
    await session.click('button[aria-label="Dismiss notification"]');

    // The spent refresh token left in the store is never sent: the kept pair serves on.
    await admin.clearRequests();
    await session.click('button[aria-label="Integrations"]');
    await session.waitForText('Manage Integrations');
    await session.click('button[aria-label="History"]');
    await waitFor(async () => (await admin.requests()).some((entry) => entry.path === '/api/tasks'), {
      what: 'the task list request',
    });
    await session.waitForText('Water the plants');
    const refreshes = (await admin.requests()).filter((entry) => entry.path === '/auth/refresh');
    assert.deepEqual(refreshes, []);
    assert.equal(
      await session.execute("return document.getElementById('auth-email') === null"),
      true,
      'still signed in',
    );
    assert.ok(!session.stderr().includes(email), 'nothing personal in the log');
  },
);

test('a damaged session file and a read-only data folder are each said plainly', { skip: !root }, async () => {
  const admin = await adminClient();
  const email = 'disk.readonly@example.com';
  await admin.seedUser({ email, password: PASSWORD });
  const { dataHome, data } = tmpfsDataHome('48m');
  const session = await signedIn(dataHome, email);

  writeFileSync(session.sessionFilePath, 'not a sealed session');
  await session.click('button[aria-label="History"]');
  await session.waitForText(
    'Could not load your tasks. Your saved sign-in could not be read. Sign out, then sign in again.',
    {},
  );
  await session.screenshot('session-unreadable');

  // Signed in again over the damaged file, then the folder turns read-only.
  await session.click('button[aria-haspopup="true"]');
  await session.click(buttonNamed('Sign out'));
  await session.waitForSignInCard();
  await session.type('#auth-email', email);
  await session.type('#auth-password', PASSWORD);
  await session.click(buttonNamed('Welcome Back'));
  // The view shown before the sign-out comes back.
  await session.waitForText('Task History');
  execFileSync('mount', ['-o', 'remount,ro', data]);
  await session.click('button[aria-haspopup="true"]');
  await session.click(buttonNamed('Sign out'));
  await session.waitForText(
    'Could not sign out: your saved sign-in could not be removed from this computer (the data folder cannot be written to).',
  );
  await session.screenshot('sign-out-read-only');
  assert.equal(await session.execute("return document.getElementById('auth-email') === null"), true, 'still signed in');
  execFileSync('mount', ['-o', 'remount,rw', data]);
});
