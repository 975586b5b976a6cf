// The first road of a new user, in the real program against the stand-in backend: sign up, verify
// the address, sign in with the password, quit, come back signed in from the encrypted session file.
//   scripts/with-display.sh node packages/desktop-win/e2e/native/run.mjs account.test.mjs

import assert from 'node:assert/strict';
import { after, before, test } from 'node:test';

import { adminClient } from './backend.mjs';
import { BACKEND_URL, PROGRAM } from './paths.mjs';
import { ProgramSession, buttonNamed, waitFor } from './webdriver.mjs';
import { screenSize, visibleWindows, windowGeometry, windowManagerState } from './x11.mjs';

const EMAIL = 'first.road@example.com';
const PASSWORD = 'correct-horse-battery';
const CAPTURE_VIEW = '[aria-label="Voice capture"]';
const SIGNED_IN_SIZE = { width: 580, height: 720 };

let session;
let admin;
/** The pair the program stored at sign-in, as the page reads it back through the shell. */
let tokens;

before(async () => {
  admin = await adminClient();
  session = await ProgramSession.start(PROGRAM, { env: { QUORVANE_LOG: 'debug' } });
});

after(async () => {
  await session?.stop();
});

/** What the session store holds, read through the shell as the client reads it. */
function loadStoredSession() {
  return session.executeAsync(
    `const done = arguments[arguments.length - 1];
     window.__QUORVANE__.invoke('load_auth_token').then(done, (error) => done({ error: String(error) }));`,
  );
}

/** The signed-in window: the layout's size, centred, without decorations. */
async function assertSignedInWindow() {
  const [id] = visibleWindows(session.pid);
  const screen = screenSize();
  const expected = {
    ...SIGNED_IN_SIZE,
    x: Math.floor((screen.width - SIGNED_IN_SIZE.width) / 2),
    y: Math.floor((screen.height - SIGNED_IN_SIZE.height) / 2),
  };
  const placement = () => {
    const { width, height, x, y } = windowGeometry(id);
    return { width, height, x, y };
  };
  // The layout asks for its size and position after it appears; the assertion shows where it ended.
  await waitFor(() => JSON.stringify(placement()) === JSON.stringify(expected), { what: 'the window placement' }).catch(
    () => {},
  );
  assert.deepEqual(placement(), expected);
  const wm = windowManagerState(id);
  assert.equal(wm.decorations, 0, `no decorations: ${wm.raw}`);
  assert.deepEqual(wm.frameExtents, [0, 0, 0, 0]);
  assert.ok(!wm.allowedActions.some((action) => /MAXIMIZE|RESIZE/.test(action)), wm.allowedActions.join(', '));
}

test('a new account signs up, verifies its address and signs in with its password', async () => {
  await session.waitForSignInCard();
  await session.click(buttonNamed('Sign Up'));
  await session.type('#auth-email', EMAIL);
  await session.type('#auth-password', PASSWORD);
  await session.click(buttonNamed('Get Started'));
  await session.waitForText('Verify Your Email');

  // The user follows the e-mailed link; the stand-in verifies the address as the link would.
  const [mail] = await admin.mails(EMAIL);
  assert.equal(mail.kind, 'email-verification');
  const verified = await fetch(`${BACKEND_URL}/auth/verify-email?token=${encodeURIComponent(mail.token)}`);
  assert.equal(verified.status, 200);

  await session.click(buttonNamed('Back to Sign In'));
  await session.click(buttonNamed('Sign In'));
  await session.clear('#auth-password');
  await session.type('#auth-password', PASSWORD);
  await session.click(buttonNamed('Welcome Back'));
  await session.waitForSelector(CAPTURE_VIEW);

  const stored = await loadStoredSession();
  assert.equal(typeof stored, 'string', `the session store answered ${JSON.stringify(stored)}`);
  tokens = JSON.parse(stored);
  assert.equal(typeof tokens.accessToken, 'string');
  assert.equal(typeof tokens.refreshToken, 'string');
});

test('the session file is encrypted: neither token appears in it, nor in the program output', () => {
  assert.ok(tokens, 'needs the signed-in session of the test before');
  const file = session.sessionFile();
  assert.ok(file, `no session file at ${session.sessionFilePath}`);
  for (const token of [tokens.accessToken, tokens.refreshToken]) {
    assert.equal(file.includes(token), false, 'the session file holds a token in clear');
    const base64 = Buffer.from(token).toString('base64');
    assert.equal(file.includes(base64), false, 'the session file holds a token in base64');
    assert.equal(session.stderr().includes(token), false, 'the program logged a token');
    assert.equal(session.stdout().includes(token), false, 'the program printed a token');
  }
});

test('after sign-in the window has the layout size, centred and undecorated', async () => {
  await assertSignedInWindow();
  await session.screenshot('signed-in-layout');
});

test('after quitting and starting again the user is signed in without being asked', async () => {
  assert.ok(tokens, 'needs the signed-in session of the first test');
  // The window has no title bar: the user quits with the layout's own close button.
  assert.equal(await session.quitWith('button[aria-label="Close"]'), 0);
  await fetch(`${BACKEND_URL}/__admin/requests`, { method: 'DELETE' });
  await session.restart();

  await session.waitForSelector(CAPTURE_VIEW);
  assert.equal(await session.execute("return document.querySelector('#auth-email')"), null);
  const requests = await admin.requests();
  const credentialRequests = requests.filter((entry) => /^\/auth\/(login|register)/.test(entry.path));
  assert.deepEqual(credentialRequests, []);
  assert.ok(
    requests.some((entry) => entry.path === '/api/account/profile' && entry.authorized && entry.status === 200),
    `a profile request with the stored token: ${JSON.stringify(requests)}`,
  );
  assert.deepEqual(JSON.parse(await loadStoredSession()), tokens);
  assert.equal(session.stderr().includes(tokens.accessToken), false, 'the restoring program logged the token');

  await assertSignedInWindow();
  await session.screenshot('signed-in-after-restart');
});
