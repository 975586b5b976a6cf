// What the real program puts on the screen, read back from X: the window shows only the surfaces its
// page paints (rounded panel and card, round HUD), and a view, menu, dialog or toast that comes and
// goes leaves no pixel behind, on a plain X server. Then the web process is killed, in the HUD and in
// the full layout: the page comes back signed in, in a window whose states match the layout it
// draws. Last, the same pictures on a compositing desktop (xcompmgr), driven by X's own pointer.
//   scripts/with-display.sh node packages/desktop-win/e2e/native/run.mjs rendering.test.mjs

import assert from 'node:assert/strict';
import { execFileSync, spawn, spawnSync } from 'node:child_process';
import { mkdirSync, mkdtempSync, rmSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { after, before, test } from 'node:test';

import { adminClient } from './backend.mjs';
import { clickAt, windowStates, windowsOf } from './desktop-hosts.mjs';
import { ARTIFACTS_DIR, PROGRAM } from './paths.mjs';
import { ProgramSession, buttonNamed, waitFor } from './webdriver.mjs';

const EMAIL = 'pixels@example.com';
const PASSWORD = 'correct-horse-battery';
const CAPTURE_VIEW = '[aria-label="Voice capture"]';
const HUD_STATES = ['_NET_WM_STATE_ABOVE', '_NET_WM_STATE_SKIP_TASKBAR'];
// A desktop colour that no panel of the client paints, so a see-through pixel is told from a drawn
// one. Each shot reads the colour the desktop shows at the screen's corner (a compositor paints it).
const BACKDROP = [46, 139, 87];
let DESKTOP = BACKDROP;

let session;
let scratch;
let compositor;

/** Window main: the program's largest visible window. */
function mainWindow() {
  const windows = windowsOf(session.pid).filter((window) => !window.overrideRedirect);
  return windows.sort((a, b) => b.width * b.height - a.width * a.height)[0];
}

/** The screen's pixels in the window's rectangle, as X shows them (compositor included). */
function capture({ x, y, width, height }) {
  const raw = execFileSync(
    'import',
    ['-window', 'root', '-crop', `${width}x${height}+${x}+${y}`, '-depth', '8', 'rgb:-'],
    {
      maxBuffer: 64 * 1024 * 1024,
    },
  );
  const corner = execFileSync('import', ['-window', 'root', '-crop', '1x1+1+1', '-depth', '8', 'rgb:-']);
  DESKTOP = [corner[0], corner[1], corner[2]];
  return {
    width,
    height,
    at(px, py) {
      const i = (py * width + px) * 3;
      return [raw[i], raw[i + 1], raw[i + 2]];
    },
    raw,
  };
}

/** Keeps a shot as build/e2e-artifacts/native-rendering-<name>.png, to look at after a failure. */
function keep(shot, name) {
  mkdirSync(ARTIFACTS_DIR, { recursive: true });
  execFileSync(
    'convert',
    [
      '-size',
      `${shot.width}x${shot.height}`,
      '-depth',
      '8',
      'rgb:-',
      join(ARTIFACTS_DIR, `native-rendering-${name}.png`),
    ],
    {
      input: shot.raw,
    },
  );
}

const isBlack = ([r, g, b]) => r + g + b <= 6;
const isDesktop = ([r, g, b]) => Math.abs(r - DESKTOP[0]) + Math.abs(g - DESKTOP[1]) + Math.abs(b - DESKTOP[2]) <= 6;

/** The window's four corner pixels show the desktop; its centre shows the page. */
function assertCutToItsSurfaces(shot, what) {
  const corners = [
    [1, 1],
    [shot.width - 2, 1],
    [1, shot.height - 2],
    [shot.width - 2, shot.height - 2],
  ];
  for (const [px, py] of corners)
    assert.ok(isDesktop(shot.at(px, py)), `${what}: corner ${px},${py} is ${shot.at(px, py)}`);
  const centre = shot.at(Math.floor(shot.width / 2), Math.floor(shot.height / 2));
  assert.ok(!isDesktop(centre), `${what}: the centre shows the desktop`);
}

/** Pixels that differ (by more than a rounding step) between two shots of one place, in rows [from, to). */
function changedPixels(a, b, from = 0, to = a.height) {
  let changed = 0;
  for (let py = from; py < to; py++) {
    for (let px = 0; px < a.width; px++) {
      const [p, q] = [a.at(px, py), b.at(px, py)];
      if (Math.abs(p[0] - q[0]) + Math.abs(p[1] - q[1]) + Math.abs(p[2] - q[2]) > 12) changed++;
    }
  }
  return changed;
}

/**
 * The rows, as `y: x…`, where two shots of one view differ clearly. Drawn in pieces or whole, rounded
 * edges come out a few levels apart (up to 24 over the three channels); a pixel left from another
 * view differs by far more.
 */
function clearlyChangedRows(a, b) {
  const rows = [];
  for (let py = 0; py < a.height; py++) {
    const xs = [];
    for (let px = 0; px < a.width; px++) {
      const [p, q] = [a.at(px, py), b.at(px, py)];
      if (Math.abs(p[0] - q[0]) + Math.abs(p[1] - q[1]) + Math.abs(p[2] - q[2]) > 60) xs.push(px);
    }
    if (xs.length > 0) rows.push(`${py}: ${xs.join(' ')}`);
  }
  return rows;
}

/**
 * Pixels that are see-through in one shot and drawn in the other: a view or dialog that left
 * anything behind (a taller card's rest, corners turned dark) shows here, a hover or focus ring
 * inside a panel does not.
 */
function outlineChanges(a, b) {
  let changed = 0;
  for (let py = 0; py < a.height; py++) {
    for (let px = 0; px < a.width; px++) if (isDesktop(a.at(px, py)) !== isDesktop(b.at(px, py))) changed++;
  }
  return changed;
}

/** Waits until the screen shows the window settled: two shots 300 ms apart agree outside `[skipFrom, skipTo)` rows. */
async function settledShot(skip = [0, 0]) {
  let last = null;
  return waitFor(
    () => {
      const shot = capture(mainWindow());
      const still =
        last &&
        last.width === shot.width &&
        last.height === shot.height &&
        changedPixels(last, shot, 0, skip[0]) + changedPixels(last, shot, skip[1], shot.height) === 0;
      last = shot;
      return still && shot;
    },
    { intervalMs: 300, timeoutMs: 20000, what: 'the window to settle on the screen' },
  );
}

/** The window drawn whole again (a no-op filter on the page, put on and taken off), once settled. */
async function repaintedShot() {
  await session.execute(`
    document.body.style.filter = 'contrast(1)';
    requestAnimationFrame(() => requestAnimationFrame(() => { document.body.style.filter = ''; }));`);
  await new Promise((resolve) => setTimeout(resolve, 300));
  return settledShot();
}

/**
 * Shows the sign-in card, then a taller view of it and back: nothing of the taller view stays, and
 * the switch itself leaves no pixel of the view before it.
 */
async function checkSignInCard(what) {
  await session.waitForSignInCard();
  const before = await settledShot();
  assertCutToItsSurfaces(before, `${what}, sign-in card`);
  await session.click(buttonNamed('Sign Up'));
  await session.waitForText('Get Started');
  const signUp = await settledShot();
  // The same view drawn again from scratch: a pixel the switch left standing shows as a difference.
  const repainted = await repaintedShot();
  keep(signUp, `${what}-sign-up`);
  keep(repainted, `${what}-sign-up-repainted`);
  assert.deepEqual(
    clearlyChangedRows(signUp, repainted),
    [],
    `${what}: switching to Sign Up left pixels of Sign In behind (rows with pixels that differ)`,
  );
  await session.click(buttonNamed('Sign In'));
  await session.waitForSelector('#auth-email');
  const back = await settledShot();
  keep(before, `${what}-card-before`);
  keep(back, `${what}-card-after`);
  assert.equal(outlineChanges(before, back), 0, `${what}: the card's round trip left pixels behind`);
}

/** The full layout's corners, and a menu and a view that come and go leave its outline as it was. */
async function checkFullLayout(what) {
  await session.waitForSelector(CAPTURE_VIEW);
  // The orb animates below the header: the settling leaves rows 80 to height-80 out.
  const window = mainWindow();
  const band = [80, window.height - 80];
  const before = await settledShot(band);
  assertCutToItsSurfaces(before, `${what}, full layout`);
  // The user menu: a shadowed panel fading in, closed by a click beside it.
  await session.click('button[aria-haspopup="true"]');
  await session.waitForText('Sign out');
  await settledShot(band);
  await session.click('div.fixed.inset-0');
  await waitFor(async () => !(await session.execute('return document.body.innerText.includes("Sign out")')), {
    what: 'the menu to close',
  });
  // A dialog: the voice tips, over a backdrop, closed by its button.
  await session.click(buttonNamed('Voice tips'));
  await session.waitForSelector('[aria-label="Close modal"]');
  await settledShot(band);
  await session.click('[aria-label="Close modal"]');
  await waitFor(async () => !(await session.execute('return document.querySelector("[role=dialog]") !== null')), {
    what: 'the voice tips to close',
  });
  // Toasts: turbo mode on and off again, each said by a toast that fades in and goes by itself.
  for (const text of ['Turbo Mode enabled', 'Turbo Mode disabled']) {
    await session.click('button[aria-label="Toggle Turbo Mode"]');
    await session.waitForText(text);
    await settledShot(band);
    await waitFor(
      async () => !(await session.execute('return document.body.innerText.includes(arguments[0])', [text])),
      {
        what: `the toast "${text}" to go`,
      },
    );
  }
  // Another view and back.
  await session.click('button[aria-label="Integrations"]');
  await session.waitForText('Manage Integrations');
  await settledShot(band);
  await session.click('button[aria-label="Go back"]');
  await session.waitForSelector(CAPTURE_VIEW);
  const after = await settledShot(band);
  keep(before, `${what}-full-before`);
  keep(after, `${what}-full-after`);
  assert.equal(outlineChanges(before, after), 0, `${what}: the menu, a dialog, a toast or the view left pixels behind`);
}

async function checkHud(what) {
  await session.click('button[aria-label="Switch to mini HUD"]');
  await waitFor(() => mainWindow().width === 150, { what: 'the HUD' });
  await session.waitForSelector('button[aria-label="Expand to full app"]');
  // The resting logo glows on endlessly: the HUD is taken once its layout is in place.
  await waitFor(() => isDesktop(capture(mainWindow()).at(1, 1)), { what: 'the HUD cut round' });
  const hud = capture(mainWindow());
  keep(hud, `${what}-hud`);
  assertCutToItsSurfaces(hud, `${what}, HUD`);
  await session.click('button[aria-label="Expand to full app"]');
  await waitFor(() => mainWindow().width > 150, { what: 'the full layout' });
}

before(async () => {
  scratch = mkdtempSync(join(tmpdir(), 'qv-rendering-'));
  // The desktop's own colour, set on the root window as a desktop's background would be.
  const backdrop = join(scratch, 'desktop.ppm');
  writeFileSync(backdrop, Buffer.concat([Buffer.from('P6 1 1 255\n'), Buffer.from(BACKDROP)]));
  // ImageMagick's display sets the root's background and then exits with 1 (it has no window of
  // its own to show): the screen tells whether it worked.
  spawnSync('display', ['-window', 'root', backdrop], { stdio: 'ignore' });
  assert.ok(isDesktop(capture({ x: 0, y: 0, width: 4, height: 4 }).at(1, 1)), 'the desktop colour is not shown');
  const admin = await adminClient();
  await admin.seedUser({ email: EMAIL, password: PASSWORD });
  session = await ProgramSession.start(PROGRAM, { env: { QUORVANE_LOG: 'debug' } });
});

after(async () => {
  await session?.stop();
  if (compositor) {
    compositor.kill();
    await new Promise((resolve) => compositor.once('exit', resolve));
  }
  rmSync(scratch, { recursive: true, force: true });
});

test('plain X server: the sign-in card is cut round and its views leave nothing behind', async () => {
  await checkSignInCard('plain X');
});

test('plain X server: the full layout is cut round and a dialog leaves nothing behind', async () => {
  await session.type('#auth-email', EMAIL);
  await session.type('#auth-password', PASSWORD);
  await session.click(buttonNamed('Welcome Back'));
  await checkFullLayout('plain X');
});

test('plain X server: the HUD is round', async () => {
  await checkHud('plain X');
});

/**
 * Signed in, in the full layout, with no HUD state left on the window. WebDriver's session ends with
 * the web process, so the screen tells: the full layout's panel reaches to 4 px of the window's left
 * edge, while the sign-in card keeps 32 px off it. The loading screen draws the same panel, but
 * only its text: the full layout also has the orb's bright picture down the middle.
 */
async function assertBackInFullLayout() {
  const id = mainWindow().id;
  await waitFor(
    () => {
      const window = mainWindow();
      if (window.width !== 580 || window.height !== 720) return false;
      const shot = capture(window);
      let orb = false;
      for (let y = 100; y < 600 && !orb; y += 4) orb = shot.at(290, y).reduce((sum, channel) => sum + channel, 0) > 300;
      return isDesktop(shot.at(1, 1)) && !isDesktop(shot.at(8, 360)) && !isDesktop(shot.at(290, 30)) && orb;
    },
    { timeoutMs: 30000, what: 'the signed-in full layout to come back' },
  ).catch((error) => {
    keep(capture(mainWindow()), 'after-kill');
    throw new Error(`${error.message}; program: ${session.stderr().slice(-1500)}\n${session.stdout().slice(-3000)}`);
  });
  await waitFor(() => !windowStates(id).some((state) => HUD_STATES.includes(state)), {
    what: 'the HUD states to go',
  }).catch(() => {});
  assert.deepEqual(
    windowStates(id).filter((state) => HUD_STATES.includes(state)),
    [],
  );
}

test('a web process killed while the HUD shows: the full layout comes back signed in, on the taskbar, not above', async () => {
  await session.click('button[aria-label="Switch to mini HUD"]');
  await waitFor(() => HUD_STATES.every((state) => windowStates(mainWindow().id).includes(state)), {
    what: 'the HUD states',
  });
  await session.killWebProcess();
  await assertBackInFullLayout();
});

test('a web process killed in the full layout: the page comes back signed in, in the same layout', async () => {
  await session.killWebProcess();
  await assertBackInFullLayout();
});

// WebDriver's session ended with the killed web process: from here on the pointer is X's own. A
// compositor draws a window's whole rectangle whatever its shape: the corners and the HUD's outside
// must be see-through pixels of the window's own.
test('compositing desktop: the full layout and the HUD are cut the same way, a menu leaves nothing behind', async () => {
  // xcompmgr cannot tile the root with the picture ImageMagick left there (BadMatch) and would paint
  // black, as dark as a window's undrawn pixel; without it, it paints the desktop its own grey.
  execFileSync('xprop', ['-root', '-remove', '_XSETROOT_ID']);
  compositor = spawn('xcompmgr', [], { stdio: 'ignore' });
  await waitFor(() => !isBlack(capture({ x: 0, y: 0, width: 4, height: 4 }).at(1, 1)), {
    what: 'the compositor to paint the desktop',
  });
  await waitFor(() => isDesktop(capture(mainWindow()).at(1, 1)), { what: 'the compositor to show the window' }).catch(
    (error) => {
      const shot = capture(mainWindow());
      keep(shot, 'xcompmgr-start');
      throw new Error(`${error.message}: desktop ${DESKTOP}, corner ${shot.at(1, 1)}`);
    },
  );
  const window = mainWindow();
  const band = [80, window.height - 80];
  const before = await settledShot(band);
  assertCutToItsSurfaces(before, 'xcompmgr, full layout');
  // The user menu's trigger at the header's right end; a second click lands on the layer that closes it.
  const trigger = { x: window.x + 500, y: window.y + 36, width: 1, height: 1 };
  clickAt(trigger, 1);
  await waitFor(() => changedPixels(before, capture(mainWindow()), 64, 200) > 0, { what: 'the menu' });
  clickAt(trigger, 1);
  const after = await settledShot(band);
  keep(after, 'xcompmgr-full-after');
  assert.equal(outlineChanges(before, after), 0, 'xcompmgr: the menu left pixels behind');

  // Into the HUD by its button, and out by the HUD's expand control.
  clickAt({ x: window.x + 373, y: window.y + 36, width: 1, height: 1 }, 1);
  await waitFor(() => mainWindow().width === 150, { what: 'the HUD' });
  await waitFor(() => isDesktop(capture(mainWindow()).at(1, 1)), { what: 'the HUD cut round' });
  const hud = capture(mainWindow());
  keep(hud, 'xcompmgr-hud');
  assertCutToItsSurfaces(hud, 'xcompmgr, HUD');
  const small = mainWindow();
  clickAt({ x: small.x + 125, y: small.y + 125, width: 1, height: 1 }, 1);
  await waitFor(() => mainWindow().width === 580, { what: 'the full layout' });
});
