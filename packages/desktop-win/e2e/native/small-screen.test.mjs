// On a screen smaller than the window (1024 x 600 against the 580 x 720 layout), the real program's
// window stays inside the work area, made as small as it, with its header (the controls that move,
// minimise and close it) on the screen: on the sign-in card, in the full layout, and back from the HUD.
//   scripts/with-display.sh node packages/desktop-win/e2e/native/run.mjs small-screen.test.mjs
// (the file starts its own 1024 x 600 X server with a window manager and runs the program there)

import assert from 'node:assert/strict';
import { spawn } from 'node:child_process';
import { readFileSync, mkdtempSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { after, before, test } from 'node:test';

import { adminClient } from './backend.mjs';
import { windowsOf, workArea } from './desktop-hosts.mjs';
import { PROGRAM } from './paths.mjs';
import { ProgramSession, buttonNamed, waitFor } from './webdriver.mjs';

const EMAIL = 'small-screen@example.com';
const PASSWORD = 'correct-horse-battery';
const SCREEN = { width: 1024, height: 600 };

let session;
let scratch;
const servers = [];

/** Starts `command` and waits until `ready()` holds. */
async function startServer(command, args, ready, what) {
  const child = spawn(command, args, { stdio: 'ignore' });
  servers.push(child);
  await waitFor(ready, { timeoutMs: 30000, what });
  return child;
}

function mainWindow() {
  const windows = windowsOf(session.pid).filter((window) => !window.overrideRedirect);
  return windows.sort((a, b) => b.width * b.height - a.width * a.height)[0];
}

/** The window lies inside the work area, and the page's controls named `controls` lie on the screen. */
async function assertHeaderOnScreen(what, controls) {
  const area = workArea();
  await waitFor(
    () => {
      const window = mainWindow();
      return window && window.y >= area.y && window.y + window.height <= area.y + area.height;
    },
    { what: `${what}: the window inside the work area` },
  ).catch((error) => {
    throw new Error(`${error.message}: ${JSON.stringify(mainWindow())} in ${JSON.stringify(area)}`);
  });
  const window = mainWindow();
  assert.ok(window.x >= area.x && window.x + window.width <= area.x + area.width, `${what}: ${JSON.stringify(window)}`);
  for (const name of controls) {
    const box = await session.execute(
      `const button = document.querySelector('[aria-label="' + arguments[0] + '"]');
       const box = button && button.getBoundingClientRect();
       return box && { x: box.left, y: box.top, width: box.width, height: box.height };`,
      [name],
    );
    assert.ok(box, `${what}: no control "${name}"`);
    const top = window.y + box.y;
    assert.ok(
      box.y >= 0 && top >= area.y && top + box.height <= area.y + area.height,
      `${what}: "${name}" at ${JSON.stringify(box)} in the window at ${window.y} is off the screen`,
    );
  }
}

before(async () => {
  scratch = mkdtempSync(join(tmpdir(), 'qv-small-screen-'));
  // A display of its own, at the small screen's size, with a window manager (it sets the work area).
  const xvfb = await new Promise((resolve, reject) => {
    const child = spawn(
      'Xvfb',
      ['-displayfd', '3', '-noreset', '-screen', '0', `${SCREEN.width}x${SCREEN.height}x24`, '-nolisten', 'tcp'],
      { stdio: ['ignore', 'ignore', 'ignore', 'pipe'] },
    );
    servers.push(child);
    child.stdio[3].once('data', (chunk) => resolve(chunk.toString().trim()));
    child.once('error', reject);
  });
  process.env.DISPLAY = `:${xvfb}`;
  const log = join(scratch, 'openbox.log');
  await startServer(
    'sh',
    ['-c', `exec openbox >${log} 2>&1`],
    () => {
      try {
        return workArea().height === SCREEN.height;
      } catch {
        return false;
      }
    },
    'openbox on the small screen',
  ).catch((error) => {
    throw new Error(`${error.message}: ${readFileSync(log, 'utf8')}`);
  });
  const admin = await adminClient();
  await admin.seedUser({ email: EMAIL, password: PASSWORD });
  session = await ProgramSession.start(PROGRAM);
});

after(async () => {
  await session?.stop();
  for (const child of servers.reverse()) {
    child.kill();
    if (child.exitCode === null && child.signalCode === null)
      await new Promise((resolve) => child.once('exit', resolve));
  }
  rmSync(scratch, { recursive: true, force: true });
});

test('the sign-in card: the window fits the screen and its Minimize and Close are on it', async () => {
  await session.waitForSelector('#auth-email');
  await assertHeaderOnScreen('sign-in card', ['Minimize', 'Close']);
});

test('the full layout, and again after the HUD: the header is on the screen', async () => {
  await session.type('#auth-email', EMAIL);
  await session.type('#auth-password', PASSWORD);
  await session.click(buttonNamed('Welcome Back'));
  await session.waitForSelector('button[aria-label="Integrations"]');
  const header = ['Minimize', 'Close', 'Integrations', 'Switch to mini HUD'];
  await assertHeaderOnScreen('full layout', header);
  await session.click('button[aria-label="Switch to mini HUD"]');
  await waitFor(() => mainWindow().width === 150, { what: 'the HUD' });
  await session.click('button[aria-label="Expand to full app"]');
  await waitFor(() => mainWindow().width > 150, { what: 'the full layout' });
  await session.waitForSelector('button[aria-label="Integrations"]');
  await assertHeaderOnScreen('full layout after the HUD', header);
});
