// The capture shortcut Ctrl+Shift+Space in the real program, pressed as XTEST input on the display:
// it brings a minimised window back and the page hears quorvane://global-capture once per press,
// however long the keys are held and whatever lock is on; held by another program first, it is
// reported at start-up and the program runs without it.
//   scripts/with-display.sh node packages/desktop-win/e2e/native/run.mjs capture-shortcut.test.mjs

import assert from 'node:assert/strict';
import { setTimeout as sleep } from 'node:timers/promises';
import { after, test } from 'node:test';

import {
  activeWindow,
  holdCaptureShortcutElsewhere,
  holdKeys,
  mapState,
  minimize,
  pressKeys,
} from './desktop-hosts.mjs';
import { PROGRAM } from './paths.mjs';
import { ProgramSession, waitFor } from './webdriver.mjs';
import { visibleWindows } from './x11.mjs';

const REGISTRATION_FAILURE = '[global-shortcut] Could not register capture shortcut: ';

let session;

after(async () => {
  await session?.stop();
});

/** Starts the program and has the page count the capture events it hears. */
async function startCounting() {
  session = await ProgramSession.start(PROGRAM);
  await waitFor(() => session.execute("return document.getElementById('root')?.childElementCount > 0"), {
    what: 'the web client',
  });
  const listening = await session.executeAsync(
    `const done = arguments[arguments.length - 1];
     const shell = window.__QUORVANE__;
     window.__captures = [];
     shell.invoke('plugin:event|listen', { event: 'quorvane://global-capture', target: { kind: 'Any' },
       handler: shell.transformCallback((event) => window.__captures.push(event.payload)) })
       .then(() => done(true), (error) => done(String(error)));`,
  );
  assert.equal(listening, true);
  const [id] = visibleWindows(session.pid);
  return id;
}

const captures = () => session.execute('return window.__captures');

/** The captures once no more arrive for a moment (an event in flight would still count). */
async function settledCaptures() {
  await sleep(400);
  return captures();
}

test('a press brings the minimised window back, focused, and the page hears the capture once', async () => {
  const id = await startCounting();
  await minimize(id);

  pressKeys('ctrl+shift+space');
  await waitFor(() => mapState(id) === 'IsViewable' && activeWindow() === id, {
    what: 'the window to come back focused',
  });
  assert.deepEqual(await settledCaptures(), [null]);
  assert.equal(session.stderr().includes(REGISTRATION_FAILURE), false, session.stderr());
});

test('holding the keys with auto-repeat on gives one capture; letting go gives none', async () => {
  holdKeys('ctrl+shift+space', 1000);
  assert.deepEqual(await settledCaptures(), [null, null]);
});

test('the shortcut works with Caps Lock and Num Lock on', async () => {
  for (const lock of ['Caps_Lock', 'Num_Lock']) {
    pressKeys(lock);
    pressKeys('ctrl+shift+space');
  }
  pressKeys('Caps_Lock'); // Num Lock alone
  pressKeys('ctrl+shift+space');
  pressKeys('Num_Lock');
  assert.equal((await settledCaptures()).length, 5);
});

test('other combinations are not the shortcut', async () => {
  for (const keys of ['ctrl+space', 'shift+space', 'ctrl+shift+alt+space', 'ctrl+shift+a']) pressKeys(keys);
  assert.equal((await settledCaptures()).length, 5);
});

test('presses in quick succession each count and the program stays responsive', async () => {
  for (let i = 0; i < 20; i += 1) pressKeys('ctrl+shift+space');
  assert.equal((await settledCaptures()).length, 25);
  assert.equal(session.exitCode(), null);
});

test('held by another program first, the shortcut is reported at start-up and the program runs', async () => {
  await session.stop();
  session = undefined;
  const other = await holdCaptureShortcutElsewhere();
  try {
    await startCounting();
    assert.match(
      session.stderr(),
      /\[global-shortcut\] Could not register capture shortcut: shift\+control\+Space is held by another program\n/,
    );
    pressKeys('ctrl+shift+space');
    assert.deepEqual(await settledCaptures(), []);
    assert.equal(session.exitCode(), null);
  } finally {
    await other.stop();
  }
  assert.equal(await session.close(), 0);
});
