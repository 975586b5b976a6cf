// The real program under a display, driven through WebKitWebDriver (automation build).
//   QV_PROGRAM=build/e2e/bin/quorvane scripts/with-display.sh node --test packages/desktop-win/e2e/native/

import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import { after, before, test } from 'node:test';

import { ProgramSession, waitFor } from './webdriver.mjs';

const program = process.env.QV_PROGRAM;
let session;

function x11(tool, ...args) {
  return execFileSync(tool, args, { encoding: 'utf8' });
}

/** The program's visible toplevel (GTK also owns a hidden leader window). */
function mainWindowId() {
  const ids = x11('xdotool', 'search', '--onlyvisible', '--pid', String(session.pid)).trim().split('\n');
  assert.equal(ids.length, 1, `one visible window, found: ${ids.join(' ')}`);
  return ids[0];
}

before(async () => {
  assert.ok(program, 'QV_PROGRAM must name the automation build of the program');
  session = await ProgramSession.start(program, { env: { QUORVANE_LOG: 'debug' } });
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

test('window main is 600 x 820, centred, without decorations, not resizable or maximisable', async () => {
  const id = mainWindowId();
  const info = x11('xwininfo', '-id', id);
  const field = (name) => Number(info.match(new RegExp(`${name}:\\s+(-?\\d+)`))[1]);
  assert.equal(field('Width'), 600);
  assert.equal(field('Height'), 820);
  const screen = x11('xwininfo', '-root');
  const screenWidth = Number(screen.match(/Width:\s+(\d+)/)[1]);
  const screenHeight = Number(screen.match(/Height:\s+(\d+)/)[1]);
  assert.equal(field('Absolute upper-left X'), Math.floor((screenWidth - 600) / 2));
  assert.equal(field('Absolute upper-left Y'), Math.floor((screenHeight - 820) / 2));
  assert.equal(field('Depth'), 32, 'an RGBA visual for the transparent background');

  const properties = x11('xprop', '-id', id, '_MOTIF_WM_HINTS', '_NET_FRAME_EXTENTS', '_NET_WM_ALLOWED_ACTIONS', 'WM_NAME');
  // Motif hints: flags, functions, decorations: the decorations field is 0.
  const motif = properties.match(/_MOTIF_WM_HINTS\(_MOTIF_WM_HINTS\) = (.*)/)[1].split(', ').map(Number);
  assert.equal(motif[2], 0, `no decorations: ${properties}`);
  assert.match(properties, /_NET_FRAME_EXTENTS\(CARDINAL\) = 0, 0, 0, 0/);
  const actions = properties.match(/_NET_WM_ALLOWED_ACTIONS\(ATOM\) = (.*)/)[1];
  assert.doesNotMatch(actions, /MAXIMIZE|RESIZE/);
  assert.match(actions, /_NET_WM_ACTION_CLOSE/);
  assert.match(properties, /WM_NAME\(\w+\) = "Quorvane"/);

  const rect = await session.windowRect();
  assert.equal(rect.width, 600);
  assert.equal(rect.height, 820);
});

test('closing the last window ends the program with exit code 0', async () => {
  assert.equal(session.exitCode(), null);
  assert.equal(await session.close(), 0);
});
