// Connecting a task tool that signs in through the system browser, in the real program: the
// Manage Integrations view asks the shell to open the tool's authorisation address, the desktop
// starts the user's default browser with it, the browser's sign-in ends on the app's quorvane://
// return, which reaches the running program through a second launch, and the view shows the tool
// connected. The "browser" is oauth-browser.mjs, made the default handler of http(s) addresses in
// the test's own desktop folders.
//   scripts/with-display.sh node packages/desktop-win/e2e/native/run.mjs connect-tool.test.mjs

import assert from 'node:assert/strict';
import { chmodSync, mkdtempSync, rmSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { after, before, test } from 'node:test';

import { adminClient } from './backend.mjs';
import { BACKEND_URL, PROGRAM } from './paths.mjs';
import { installSignInBrowser } from './sign-in-browser.mjs';
import { ProgramSession, buttonNamed, waitFor } from './webdriver.mjs';

const EMAIL = 'tool.connector@example.com';
const PASSWORD = 'correct-horse-battery';
const CAPTURE_VIEW = '[aria-label="Voice capture"]';

let dataHome;
let session;
let admin;
let seeded;
let browser;

const tile = (name) => `//*[@data-testid=${JSON.stringify(`integration-tile-${name}`)}]`;

/** Whether the tool's tile has an element whose whole text is `text`. */
const tileShows = (name, text) =>
  session.execute(
    'return document.evaluate(arguments[0], document, null, XPathResult.BOOLEAN_TYPE, null).booleanValue',
    [`${tile(name)}//*[normalize-space()=${JSON.stringify(text)}]`],
  );

before(async () => {
  admin = await adminClient();
  seeded = await admin.seedUser({ email: EMAIL, password: PASSWORD });
  dataHome = mkdtempSync(join(tmpdir(), 'qv-e2e-connect-'));
  browser = installSignInBrowser(dataHome);
  session = await ProgramSession.start(PROGRAM, { dataHome });
});

after(async () => {
  await session?.stop();
  if (dataHome) rmSync(dataHome, { recursive: true, force: true, maxRetries: 20, retryDelay: 50 });
});

test('a browser tool connects through the default browser and the quorvane:// return', async () => {
  await session.waitForSignInCard();
  await session.type('#auth-email', EMAIL);
  await session.type('#auth-password', PASSWORD);
  await session.click(buttonNamed('Welcome Back'));
  await session.waitForSelector(CAPTURE_VIEW);

  await admin.clearRequests();
  await session.click('button[aria-label="Integrations"]');
  await session.waitForText('Manage Integrations');
  await waitFor(() => tileShows('Todoist', 'Not Connected'), { what: 'the Todoist tile' });
  await session.click({ xpath: `${tile('Todoist')}//button[normalize-space()="Connect"]` });

  const finished = await waitFor(() => browser.steps().find((step) => step.done || step.error), {
    what: 'the browser to finish the sign-in',
  });
  const steps = browser.steps();
  const done = { done: { link: 'quorvane://oauth/todoist/done?status=ok', code: 0 } };
  assert.deepEqual(finished, done, JSON.stringify(steps));
  const opened = new URL(steps[0].opened);
  assert.equal(`${opened.origin}${opened.pathname}`, 'https://todoist.com/oauth/authorize');
  assert.equal(opened.searchParams.get('redirect_uri'), `${BACKEND_URL}/auth/todoist/callback`);
  assert.deepEqual(steps[1], { page: 'Connect Todoist to Quorvane' });
  assert.equal(steps.length, 3, 'the browser was opened once');

  await session.waitForText('Todoist connected successfully!');
  await waitFor(() => tileShows('Todoist', 'Connected'), { what: 'the Todoist tile connected' });
  assert.equal(await tileShows('Todoist', EMAIL), true, 'the tile names the connected account');
  assert.equal(await tileShows('Todoist', 'Not Connected'), false);
  const dialog = await session.execute('return document.querySelector(\'[role="dialog"]\')');
  assert.equal(dialog, null, 'the wait dialog closed');
  // The running program passes one link on more than once; the client finishes one attempt.
  const toasts = await session.execute(
    "return [...document.querySelectorAll('body *')].filter((e) => e.childElementCount === 0 && " +
      "e.textContent.trim() === 'Todoist connected successfully!').length",
  );
  assert.equal(toasts, 1);
  const starts = (await admin.requests()).filter((entry) => entry.method === 'GET' && entry.path === '/auth/todoist');
  assert.equal(starts.length, 1, 'one authorisation was asked for');
  await session.screenshot('todoist-connected');

  // The backend holds the connection; the link reached the running program, which logged it
  // without its values and ran on.
  const status = await fetch(`${BACKEND_URL}/api/integrations/status`, {
    headers: { authorization: `Bearer ${seeded.token}` },
  }).then((response) => response.json());
  const row = status.data.integrations.find((entry) => entry.type === 'TODOIST');
  assert.equal(row?.connected, true, JSON.stringify(row));
  const log = session.stderr();
  assert.ok(log.includes('[deep-link] received url: quorvane://oauth/todoist/done?status=<redacted>'), log);
  assert.equal(session.exitCode(), null);
});

test('a default browser that fails to start is reported, not waited for', async () => {
  // As Debian's Chromium does when run as root without its sandbox switch: an error and exit 1.
  const launcher = join(dataHome, 'oauth-browser.sh');
  writeFileSync(launcher, '#!/bin/sh\necho "Running as root without --no-sandbox is not supported." >&2\nexit 1\n');
  chmodSync(launcher, 0o755);
  await waitFor(() => tileShows('Asana', 'Not Connected'), { what: 'the Asana tile' });
  await session.click({ xpath: `${tile('Asana')}//button[normalize-space()="Connect"]` });
  await session.waitForText('Could not open the sign-in page in your default browser. Please try again.', {});
  const dialog = await session.execute('return document.querySelector(\'[role="dialog"]\')');
  assert.equal(dialog, null, 'no wait dialog asks to finish in a window that never opened');
  await session.screenshot('browser-failed');
  assert.equal(session.exitCode(), null);
});
