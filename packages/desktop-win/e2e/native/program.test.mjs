// The real program under a display, driven through WebKitWebDriver (automation build).
//   scripts/with-display.sh node packages/desktop-win/e2e/native/run.mjs program.test.mjs

import assert from 'node:assert/strict';
import { readFileSync } from 'node:fs';
import { after, before, test } from 'node:test';

import { PROGRAM } from './paths.mjs';
import { ProgramSession, waitFor } from './webdriver.mjs';
import { visibleWindows, windowGeometry, windowIcons, windowManagerState } from './x11.mjs';

let session;

/** The program's one visible toplevel. */
function mainWindowId() {
  const ids = visibleWindows(session.pid);
  assert.equal(ids.length, 1, `one visible window, found: ${ids.join(' ')}`);
  return ids[0];
}

before(async () => {
  session = await ProgramSession.start(PROGRAM, { env: { QUORVANE_LOG: 'debug' } });
});

after(async () => {
  await session?.stop();
});

test('the page script defines the shell global before the web client runs', async () => {
  await waitFor(() => session.execute("return document.getElementById('root')?.childElementCount > 0"), {
    what: 'the web client',
  });
  const shell = await session.execute(`
    const shell = window.__QUORVANE__;
    return { invoke: typeof shell.invoke, transformCallback: typeof shell.transformCallback,
             unregisterCallback: typeof shell.unregisterCallback, frozen: Object.isFrozen(shell),
             location: location.href };`);
  assert.deepEqual(shell, {
    invoke: 'function',
    transformCallback: 'function',
    unregisterCallback: 'function',
    frozen: true,
    location: 'app://localhost/index.html',
  });
  assert.match(session.stderr(), /\[runtime\] load-finished app:\/\/localhost\/index\.html/);
});

test('a command call from the page round-trips through the shell', async () => {
  const outcome = await session.executeAsync(`
    const done = arguments[arguments.length - 1];
    const shell = window.__QUORVANE__;
    const settle = (p) => p.then((value) => ({ value }), (error) => ({ error }));
    (async () => ({
      unknown: await settle(shell.invoke('no_such_command')),
      missingArgument: await settle(shell.invoke('save_auth_token', {})),
      listen: await settle(shell.invoke('plugin:event|listen', {
        event: 'quorvane://global-capture', target: { kind: 'Any' }, handler: shell.transformCallback(() => {}) })),
    }))().then(done);`);
  assert.deepEqual(outcome.unknown, { error: 'Command no_such_command not found' });
  assert.deepEqual(outcome.missingArgument, {
    error: 'invalid argument `token` of command `save_auth_token`: missing required key',
  });
  assert.equal(typeof outcome.listen.value, 'number');
});

// The sign-in card asks the shell to resize the window to its layout as it mounts; until that
// request is applied the window keeps the size it was created with.
const WINDOW_SIZES = ['600 x 820', '580 x 720'];

test('a screenshot of the whole window is kept as an artifact', async () => {
  const png = readFileSync(await session.screenshot('program'));
  assert.deepEqual([...png.subarray(0, 8)], [0x89, 0x50, 0x4e, 0x47, 0x0d, 0x0a, 0x1a, 0x0a]);
  // IHDR: width and height, big-endian, right after the signature and the chunk header.
  const size = `${png.readUInt32BE(16)} x ${png.readUInt32BE(20)}`;
  assert.ok(WINDOW_SIZES.includes(size), size);
});

test('window main is undecorated and transparent, not resizable or maximisable by the user', async () => {
  const id = mainWindowId();
  const geometry = windowGeometry(id);
  assert.ok(WINDOW_SIZES.includes(`${geometry.width} x ${geometry.height}`), `${geometry.width} x ${geometry.height}`);
  assert.equal(geometry.depth, 32, 'an RGBA visual for the transparent background');

  const wm = windowManagerState(id);
  assert.equal(wm.decorations, 0, `no decorations: ${wm.raw}`);
  assert.deepEqual(wm.frameExtents, [0, 0, 0, 0]);
  assert.ok(!wm.allowedActions.some((action) => /MAXIMIZE|RESIZE/.test(action)), wm.allowedActions.join(', '));
  assert.ok(wm.allowedActions.includes('_NET_WM_ACTION_CLOSE'));
  assert.equal(wm.name, 'Quorvane');
});

test('window main carries the compiled-in 32 x 32 icon', async () => {
  const icons = windowIcons(mainWindowId());
  assert.deepEqual(
    icons.map(({ width, height, argb }) => [width, height, argb.length]),
    [[32, 32, 1024]],
  );
  // A picture, not a blank square: several colours, some pixels opaque.
  const [{ argb }] = icons;
  assert.ok(new Set(argb).size > 8, `${new Set(argb).size} colours`);
  assert.ok(argb.some((pixel) => pixel >>> 24 === 0xff));
});

test('closing the last window ends the program with exit code 0', async () => {
  assert.equal(session.exitCode(), null);
  assert.equal(await session.close(), 0);
});
