// The compact HUD's orb tooltip in the real program, with the X server's pointer: resting on the orb,
// "Start recording" shows; a press there that jitters a pixel, as a hand does, starts a take, and
// while it records no tooltip shows although the pointer has not moved since. (A native tooltip
// raised during the press stayed up through the take: WebKitGTK updates it only on pointer motion.)
//   scripts/with-display.sh node packages/desktop-win/e2e/native/run.mjs hud-orb-tooltip.test.mjs

import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import { after, before, test } from 'node:test';

import { adminClient, seedAsanaUser } from './backend.mjs';
import { windowsOf } from './desktop-hosts.mjs';
import { PROGRAM } from './paths.mjs';
import { ProgramSession, buttonNamed, waitFor } from './webdriver.mjs';

const EMAIL = 'hud.tooltip@example.com';
const PASSWORD = 'hud-tooltip-password';
const ORB = '.hud-orb';
/** A page expression: whether the HUD's own tooltip shows. */
const PAGE_TOOLTIP_SHOWN = `(() => {
  const tip = document.querySelector('[role="tooltip"]');
  return tip !== null && getComputedStyle(tip).visibility === 'visible';
})()`;

let session;
let main;

function xdotool(...args) {
  execFileSync('xdotool', args.map(String));
}

/** The program's visible native tooltips: override-redirect toplevels beside the main window. */
function tooltips() {
  return windowsOf(session.pid).filter((window) => window.overrideRedirect && window.id !== main.id);
}

before(async () => {
  const admin = await adminClient();
  await seedAsanaUser(admin, { email: EMAIL, password: PASSWORD });
  session = await ProgramSession.start(PROGRAM);
});

after(async () => {
  await session?.stop().catch((error) => console.error(error));
});

test('signs in and switches to the HUD', async () => {
  await session.waitForSignInCard();
  await session.type('#auth-email', EMAIL);
  await session.type('#auth-password', PASSWORD);
  await session.click(buttonNamed('Welcome Back'));
  await session.waitForText('Tap the orb to start', { timeoutMs: 30000 });
  await session.execute(`document.querySelector('button[aria-label="Switch to mini HUD"]').click();`);
  await session.waitForSelector('button[aria-label="Start recording"]');
  await waitFor(() => session.execute('return window.innerWidth === 150 && window.innerHeight === 150'), {
    what: 'the window in the HUD shape',
  });
  main = await waitFor(() => windowsOf(session.pid).find((window) => window.width === 150 && window.height === 150), {
    what: 'the HUD window',
  });
});

test('the orb’s tooltip shows at rest and is gone while the take the press started records', async () => {
  const orb = await session.execute(
    `const box = document.querySelector(arguments[0]).getBoundingClientRect();
     return { x: Math.round(box.x + box.width / 2), y: Math.round(box.y + box.height / 2) };`,
    [ORB],
  );
  // The window may still settle in its corner: read its place again just before pointing.
  const place = windowsOf(session.pid).find((window) => window.id === main.id);
  xdotool('mousemove', place.x + orb.x, place.y + orb.y);
  await waitFor(() => session.execute(`return ${PAGE_TOOLTIP_SHOWN}`), { what: 'the "Start recording" tooltip' });
  assert.equal(
    await session.execute(`return document.querySelector('[role="tooltip"]').textContent`),
    'Start recording',
  );

  xdotool('mousedown', 1);
  xdotool('mousemove_relative', '--', 1, 1);
  xdotool('mouseup', 1);
  await session.waitForSelector('button[aria-label="Stop recording"]');
  // A tooltip comes within a second of rest; two seconds on the clock is time enough for one to show.
  const seen = [];
  await waitFor(
    async () => {
      seen.push({ native: tooltips().length, page: await session.execute(`return ${PAGE_TOOLTIP_SHOWN}`) });
      return (await session.recordingClockSeconds()) >= 2;
    },
    { what: 'two seconds on the recording clock', intervalMs: 100 },
  );
  assert.deepEqual(
    seen.filter(({ native, page }) => native > 0 || page),
    [],
    'a tooltip showed while recording',
  );
});
