// The update feed is outside input (only the release file is signed): a feed the program cannot
// use never keeps it from starting. The sign-in card checks for an update at every mount, so a
// newer manifest with one member nested 60,000 arrays deep (about 120 KB, far under the feed's
// size limit) once ended the program at every start while signed out.
//   scripts/with-display.sh node packages/desktop-win/e2e/native/run.mjs update-feed.test.mjs

import assert from 'node:assert/strict';
import { writeFileSync } from 'node:fs';
import { join } from 'node:path';
import { after, test } from 'node:test';

import { adminClient } from './backend.mjs';
import { PROGRAM } from './paths.mjs';
import { ProgramSession, waitFor } from './webdriver.mjs';

const RELEASE_DIR = process.env.QV_RELEASE_DIR;
const DEPTH = 60000;

let session;
after(async () => {
  await session?.stop();
});

function invoke(cmd, args = {}) {
  return session.executeAsync(
    `const done = arguments[arguments.length - 1];
     window.__QUORVANE__.invoke(arguments[0], arguments[1]).then((value) => done({ value }), (error) => done({ error: String(error) }));`,
    [cmd, args],
  );
}

test('a newer manifest nested 60,000 deep is refused and the signed-out program starts and runs', async () => {
  assert.ok(RELEASE_DIR, 'run through run.mjs, which gives the stand-in a release folder');
  const signature = Buffer.from('untrusted comment: x\nAA==\ntrusted comment: y\nAA==\n').toString('base64');
  const manifest = JSON.stringify({
    version: '9.9.9',
    platforms: { 'linux-x86_64': { url: 'http://127.0.0.1:47831/desktop/releases/quorvane', signature } },
  });
  writeFileSync(
    join(RELEASE_DIR, 'latest.json'),
    `${manifest.slice(0, -1)},"extra":${'['.repeat(DEPTH)}${']'.repeat(DEPTH)}}`,
  );

  const admin = await adminClient();
  session = await ProgramSession.start(PROGRAM);
  // The sign-in card shows, and its own check has fetched the feed.
  await waitFor(() => session.execute("return document.querySelector('input[type=email]') !== null"), {
    what: 'the sign-in card',
  });
  await waitFor(
    async () => (await admin.requests()).some((entry) => entry.path === '/desktop/latest.json' && entry.status === 200),
    { what: "the card's update check" },
  );
  const pid = session.pid;
  assert.deepEqual(await invoke('plugin:updater|check'), {
    error: 'The release manifest nests deeper than 64 levels',
  });
  assert.deepEqual(await invoke('plugin:window|get_all_windows'), { value: ['main'] });
  assert.equal(session.pid, pid);
  assert.equal(session.exitCode(), null);

  // Started again with the same feed: the same.
  await session.restart();
  await waitFor(() => session.execute("return document.querySelector('input[type=email]') !== null"), {
    what: 'the sign-in card again',
  });
  assert.deepEqual(await invoke('plugin:updater|check'), {
    error: 'The release manifest nests deeper than 64 levels',
  });
  assert.equal(session.exitCode(), null);
});
