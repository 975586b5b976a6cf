// The integration event stream in the real program: the webview's own event-stream client, under
// the program's content security policy, against the stand-in. A change made elsewhere reaches the
// signed-in client as `integration:changed`, and the client loads its integration list again
// without a page reload; bad events change nothing.
//   scripts/with-display.sh node packages/desktop-win/e2e/native/run.mjs integration-stream.test.mjs

import assert from 'node:assert/strict';
import { after, before, test } from 'node:test';

import { adminClient } from './backend.mjs';
import { PROGRAM } from './paths.mjs';
import { ProgramSession, buttonNamed, waitFor } from './webdriver.mjs';

const EMAIL = 'stream.watcher@example.com';
const PASSWORD = 'correct-horse-battery';
const CAPTURE_VIEW = '[aria-label="Voice capture"]';

let session;
let admin;

before(async () => {
  admin = await adminClient();
  await admin.seedUser({ email: EMAIL, password: PASSWORD });
  session = await ProgramSession.start(PROGRAM);
});

after(async () => {
  await session?.stop();
});

/** Open streams of the user: a comment line reaches each one and changes nothing. */
async function openStreams() {
  return (await admin.pushEvent({ email: EMAIL, raw: ': ping\n\n' })).delivered;
}

async function statusLoads() {
  return (await admin.requests()).filter((entry) => entry.method === 'GET' && entry.path === '/api/integrations/status')
    .length;
}

test('a change made elsewhere reloads the integration list without a page reload', async () => {
  await session.waitForSignInCard();
  await session.type('#auth-email', EMAIL);
  await session.type('#auth-password', PASSWORD);
  await session.click(buttonNamed('Welcome Back'));
  await session.waitForSelector(CAPTURE_VIEW);

  await waitFor(async () => (await openStreams()) === 1, { what: 'the open event stream' });
  await waitFor(async () => (await statusLoads()) >= 1, { what: 'the first integration list load' });
  await session.execute(`
    window.__streamChanges = [];
    window.addEventListener('integration:changed', (event) => window.__streamChanges.push(event.detail));`);
  const loadsBefore = await statusLoads();

  // Connecting Asana from another surface.
  await admin.seedIntegration({ email: EMAIL, type: 'asana' });
  await waitFor(async () => (await session.execute('return window.__streamChanges.length')) === 1, {
    what: 'the window event',
  });
  const [change] = await session.execute('return window.__streamChanges');
  assert.equal(change.integrationType, 'ASANA');
  assert.equal(change.status, 'connected');
  await waitFor(async () => (await statusLoads()) === loadsBefore + 1, { what: 'the list reload' });

  // Malformed data and garbage raise nothing and leave the stream up; the page was never reloaded.
  await admin.pushEvent({ email: EMAIL, raw: 'event: integration.changed\ndata: {"broken\n\n' });
  await admin.pushEvent({ email: EMAIL, raw: '\u0000 garbage\n\n' });
  await admin.pushEvent({ email: EMAIL, integrationType: 'NOTION', status: 'disconnected' });
  await waitFor(async () => (await session.execute('return window.__streamChanges.length')) === 2, {
    what: 'the next good event',
  });
  assert.equal((await session.execute('return window.__streamChanges'))[1].integrationType, 'NOTION');
  assert.equal(await openStreams(), 1);
  assert.doesNotMatch(session.stderr(), /Refused to connect|Content Security Policy/i);
});
