// The e-mailed verification link in the real program, both ways a user's desktop delivers it: to
// the running program through a second launch, and as the only argument of a program started by
// the link (the program was closed when the user clicked it). Either way the sign-in card verifies
// the address, and the password then signs in.
//   scripts/with-display.sh node packages/desktop-win/e2e/native/run.mjs verification-link.test.mjs

import assert from 'node:assert/strict';
import { execFileSync, spawn } from 'node:child_process';
import { chmodSync, mkdtempSync, readFileSync, rmSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { after, before, test } from 'node:test';

import { adminClient } from './backend.mjs';
import { PROGRAM } from './paths.mjs';
import { ProgramSession, buttonNamed } from './webdriver.mjs';

const PASSWORD = 'correct-horse-battery';
const CAPTURE_VIEW = '[aria-label="Voice capture"]';
const VERIFIED_TEXT = 'Your email has been successfully verified. You can now sign in to your account.';

let admin;
const sessions = [];

before(async () => {
  admin = await adminClient();
});

after(async () => {
  // Later sessions may share an earlier one's data folder, which the earlier one removes.
  for (const session of sessions.reverse()) await session.stop();
});

async function start(program, options) {
  const session = await ProgramSession.start(program, options);
  sessions.push(session);
  return session;
}

/** Signs up in the card; answers the verification e-mail the stand-in sent for the address. */
async function signUp(session, email) {
  await session.waitForSignInCard();
  await session.click(buttonNamed('Sign Up'));
  await session.type('#auth-email', email);
  await session.type('#auth-password', PASSWORD);
  await session.click(buttonNamed('Get Started'));
  await session.waitForText('Verify Your Email');
  const mails = await admin.mails(email);
  assert.equal(mails.length, 1, `one e-mail to ${email}: ${JSON.stringify(mails.map((mail) => mail.kind))}`);
  const [mail] = mails;
  assert.equal(mail.kind, 'email-verification');
  assert.equal(mail.link, `quorvane://verify-email?token=${encodeURIComponent(mail.token)}`);
  return mail;
}

/** The card's success view, then a sign-in with the password reaches the signed-in layout. */
async function assertVerifiedThenSignIn(session, email, token, screenshot) {
  await session.waitForText('Email Verified!');
  await session.waitForText(VERIFIED_TEXT);
  await session.screenshot(screenshot);
  const verifications = (await admin.requests()).filter(
    (entry) => entry.method === 'GET' && entry.path === '/auth/verify-email',
  );
  assert.deepEqual(
    verifications.map((entry) => entry.status),
    [200],
    'one verification request',
  );

  await session.click(buttonNamed('Sign In'));
  // Back at the form, the card keeps the tab it had (Sign Up, after a sign-up in this run).
  await session.click({ xpath: '//button[@aria-pressed][normalize-space()="Sign In"]' });
  await session.clear('#auth-email');
  await session.type('#auth-email', email);
  await session.clear('#auth-password');
  await session.type('#auth-password', PASSWORD);
  await session.click(buttonNamed('Welcome Back'));
  await session.waitForSelector(CAPTURE_VIEW);

  for (const output of [session.stderr(), session.stdout()])
    assert.equal(output.includes(token), false, "the link's token stays out of the program output");
}

/** Runs the program as a later launch would; resolves with its exit code and signal. */
function launchAgain(session, args) {
  return new Promise((resolve, reject) => {
    const child = spawn(PROGRAM, args, { env: { ...process.env, ...session.env }, stdio: 'ignore' });
    child.once('error', reject);
    child.once('exit', (code, signal) => resolve({ code, signal }));
  });
}

test('a verification link handed to a second launch verifies the account in the running program', async () => {
  const session = await start(PROGRAM);
  const email = 'second.launch@example.com';
  const mail = await signUp(session, email);
  await admin.clearRequests();

  const second = await launchAgain(session, [mail.link]);
  assert.deepEqual(second, { code: 0, signal: null }, 'the second launch hands the link over and ends');
  await assertVerifiedThenSignIn(session, email, mail.token, 'email-verified-second-launch');
  assert.ok(
    session.stderr().includes('[deep-link] received url: quorvane://verify-email?token=<redacted>'),
    'the running program received the link',
  );
  assert.equal(session.exitCode(), null, 'the running program runs on');
});

test('a verification link that starts the closed program verifies the account', async () => {
  // Signed up in an earlier run, which also made the program the handler of quorvane:// links.
  const first = await start(PROGRAM);
  const email = 'cold.start@example.com';
  const mail = await signUp(first, email);
  assert.equal(await first.close(), 0);
  await admin.clearRequests();

  // The desktop's way: xdg-open runs the program its desktop entry names, with the link as the only
  // argument. The driver's own arguments stop at this opener; the environment lets the test build
  // be driven all the same.
  const folder = mkdtempSync(join(tmpdir(), 'qv-e2e-open-'));
  const opener = join(folder, 'xdg-open-link.sh');
  const quoted = `'${mail.link.replaceAll("'", "'\\''")}'`;
  writeFileSync(opener, `#!/bin/sh\nunset XDG_CURRENT_DESKTOP DESKTOP_SESSION\nexec xdg-open ${quoted}\n`);
  chmodSync(opener, 0o755);
  try {
    const cold = await start(opener, { dataHome: first.dataHome, env: { QUORVANE_AUTOMATION: '1' } });
    const [pid] = execFileSync('pgrep', ['-f', `^${PROGRAM} quorvane://verify-email`], { encoding: 'utf8' })
      .trim()
      .split('\n');
    const argv = readFileSync(`/proc/${pid}/cmdline`, 'utf8').split('\0').filter(Boolean);
    assert.deepEqual(argv, [PROGRAM, mail.link]);
    await assertVerifiedThenSignIn(cold, email, mail.token, 'email-verified-cold-start');
  } finally {
    rmSync(folder, { recursive: true, force: true });
  }
});
