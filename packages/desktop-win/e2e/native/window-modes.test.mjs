// The main window's two shapes in the real program, read from X after each switch: the compact HUD
// (150 x 150, above other windows, off the taskbar, 20 units inside the work area's bottom-right
// corner) and the full layout (back at its saved size, centred, not resizable), whatever order and
// rate the switches come in. Last, the web process is killed: the page that loads anew draws the
// full layout, and the window gets the full layout's size and states back.
//   scripts/with-display.sh node packages/desktop-win/e2e/native/run.mjs window-modes.test.mjs

import assert from 'node:assert/strict';
import { after, before, test } from 'node:test';

import { startXEmbedTray, windowStates, windowsOf, workArea } from './desktop-hosts.mjs';
import { PROGRAM } from './paths.mjs';
import { ProgramSession, waitFor } from './webdriver.mjs';
import { windowGeometry, windowManagerState } from './x11.mjs';

let session;
let panel;
let id;
let full; // the full layout's size once the web client has sized the window

/** Calls the shell from the page; answers { value } or { error }. */
function invoke(cmd) {
  return session.executeAsync(
    `const done = arguments[arguments.length - 1];
     window.__QUORVANE__.invoke(arguments[0]).then((value) => done({ value }), (error) => done({ error: String(error) }));`,
    [cmd],
  );
}

/** Waits until the window's geometry has `expected`'s values, then checks them. */
async function geometryBecomes(expected) {
  const pick = () => {
    const geometry = windowGeometry(id);
    return Object.fromEntries(Object.keys(expected).map((key) => [key, geometry[key]]));
  };
  await waitFor(() => JSON.stringify(pick()) === JSON.stringify(expected), { what: JSON.stringify(expected) }).catch(
    () => {},
  );
  assert.deepEqual(pick(), expected);
}

function hudPlace() {
  const area = workArea();
  return { x: area.x + area.width - 170, y: area.y + area.height - 170, width: 150, height: 150 };
}

function fullPlace() {
  const area = workArea();
  return {
    x: area.x + Math.floor((area.width - full.width) / 2),
    y: area.y + Math.floor((area.height - full.height) / 2),
    ...full,
  };
}

const HUD_STATES = ['_NET_WM_STATE_ABOVE', '_NET_WM_STATE_SKIP_TASKBAR'];

function assertNotResizable() {
  const actions = windowManagerState(id).allowedActions;
  assert.ok(!actions.some((action) => /RESIZE|MAXIMIZE/.test(action)), actions.join(', '));
}

/** Window main: the program's largest visible window (a tray icon is small). */
function mainWindow() {
  const windows = windowsOf(session.pid).filter((window) => !window.overrideRedirect);
  return windows.sort((a, b) => b.width * b.height - a.width * a.height)[0]?.id;
}

before(async () => {
  // A panel along the bottom edge takes its height off the work area the HUD is placed in.
  panel = await startXEmbedTray({ edge: 'bottom', dock: true });
  session = await ProgramSession.start(PROGRAM);
  await waitFor(() => session.execute("return document.getElementById('root')?.childElementCount > 0"), {
    what: 'the web client',
  });
  id = await waitFor(mainWindow, { what: 'window main' });
  // The web client sizes the window as it mounts: the full layout is the size it settles at.
  let last = '';
  full = await waitFor(
    () => {
      const { width, height } = windowGeometry(id);
      const same = JSON.stringify({ width, height }) === last;
      last = JSON.stringify({ width, height });
      return same && { width, height };
    },
    { intervalMs: 300, what: 'the window to settle' },
  );
});

after(async () => {
  await session?.stop();
  await panel?.stop();
});

/** The full layout's size and place, and none of the HUD's window states. */
async function assertFullLayoutPlace() {
  await geometryBecomes(fullPlace());
  await waitFor(() => !windowStates(id).some((state) => HUD_STATES.includes(state)), {
    what: 'the HUD states to go',
  }).catch(() => {});
  assert.deepEqual(
    windowStates(id).filter((state) => HUD_STATES.includes(state)),
    [],
  );
}

test('the panel shortens the work area the HUD is placed in', () => {
  const area = workArea();
  assert.equal(area.height, 1080 - 32, JSON.stringify(area));
});

test('into the HUD: 150 x 150 near the bottom-right corner, above others, off the taskbar', async () => {
  assert.deepEqual(await invoke('switch_to_mini_hud'), { value: null });
  await geometryBecomes(hudPlace());
  await waitFor(() => HUD_STATES.every((state) => windowStates(id).includes(state)), { what: 'the HUD states' }).catch(
    () => {},
  );
  assert.deepEqual(
    windowStates(id)
      .filter((state) => HUD_STATES.includes(state))
      .sort(),
    HUD_STATES,
  );
  assertNotResizable();
});

test('back to the full layout at the saved size, centred, on the taskbar, frameless, not resizable', async () => {
  assert.deepEqual(await invoke('switch_to_full_app'), { value: null });
  await assertFullLayoutPlace();
  const wm = windowManagerState(id);
  assert.equal(wm.decorations, 0, wm.raw);
  assert.deepEqual(wm.frameExtents, [0, 0, 0, 0]);
  assertNotResizable();
});

test('a second HUD entry does not trap the window: the full layout comes back at its size', async () => {
  for (const cmd of ['switch_to_mini_hud', 'switch_to_mini_hud', 'switch_to_mini_hud']) {
    assert.deepEqual(await invoke(cmd), { value: null });
  }
  await geometryBecomes(hudPlace());
  assert.deepEqual(await invoke('switch_to_full_app'), { value: null });
  await geometryBecomes(fullPlace());
});

test('switches in any order and at any rate leave a window that returns to the full layout', async () => {
  const burst = await session.executeAsync(
    `const done = arguments[arguments.length - 1];
     const names = ['switch_to_mini_hud', 'switch_to_full_app'];
     const calls = Array.from({ length: 40 }, (_, i) => window.__QUORVANE__.invoke(names[(i * 7) % 3 === 0 ? 1 : 0]));
     Promise.allSettled(calls).then((outcomes) => done(outcomes.map((outcome) => outcome.status)));`,
  );
  assert.deepEqual(new Set(burst), new Set(['fulfilled']));
  assert.deepEqual(await invoke('switch_to_full_app'), { value: null });
  await geometryBecomes(fullPlace());
  assert.deepEqual(await invoke('switch_to_mini_hud'), { value: null });
  await geometryBecomes(hudPlace());
  assert.deepEqual(await invoke('switch_to_full_app'), { value: null });
  await geometryBecomes(fullPlace());
  assert.equal(session.exitCode(), null);
});

// WebDriver's session ends with the web process it drove: these come last, read from X alone.
test('a web process killed while the HUD shows: the reloaded page gets the full layout, on the taskbar, not above', async () => {
  assert.deepEqual(await invoke('switch_to_mini_hud'), { value: null });
  await geometryBecomes(hudPlace());
  await waitFor(() => HUD_STATES.every((state) => windowStates(id).includes(state)), { what: 'the HUD states' });
  await session.killWebProcess();
  await assertFullLayoutPlace();
  assert.equal(session.exitCode(), null);
});

test('a web process killed in the full layout: the window keeps the full layout', async () => {
  await session.killWebProcess();
  await assertFullLayoutPlace();
  assert.equal(session.exitCode(), null);
});
