// The window's shape from surfaces of any size, in the real program: a marked surface that grows
// far past the window (a long list in a dialog, a huge circle, strips as tall as a page can make
// them) and numbers sent straight to the command (±1e300, the largest a number can be) are answered
// at once, the program runs on, and the window keeps a shape inside itself, back to the page's own
// once the surfaces go.
//   scripts/with-display.sh node packages/desktop-win/e2e/native/run.mjs window-shape.test.mjs

import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import { after, before, test } from 'node:test';

import { windowsOf } from './desktop-hosts.mjs';
import { PROGRAM } from './paths.mjs';
import { ProgramSession, waitFor } from './webdriver.mjs';

let session;

function invoke(cmd, args = {}) {
  return session.executeAsync(
    `const done = arguments[arguments.length - 1];
     window.__QUORVANE__.invoke(arguments[0], arguments[1]).then((value) => done({ value }), (error) => done({ error }));`,
    [cmd, args],
  );
}

function mainWindow() {
  const windows = windowsOf(session.pid).filter((window) => !window.overrideRedirect);
  return windows.sort((a, b) => b.width * b.height - a.width * a.height)[0];
}

/**
 * The extents of the window's bounding shape as X reports them; a shape as large as the window is
 * no shape to X, and comes back as the whole window.
 */
function boundingShape(window) {
  const info = execFileSync('xwininfo', ['-shape', '-id', String(window.id)], { encoding: 'utf8' });
  const extents = info.match(/Window shape extents:\s+(\d+)x(\d+)\+(-?\d+)\+(-?\d+)/);
  if (!extents) return { x: 0, y: 0, width: window.width, height: window.height };
  return { x: Number(extents[3]), y: Number(extents[4]), width: Number(extents[1]), height: Number(extents[2]) };
}

/** Puts marked surfaces of these styles into the page (none: removes them). */
function markSurfaces(styles) {
  return session.execute(
    `document.querySelectorAll('[data-test-surface]').forEach((node) => node.remove());
     for (const style of arguments[0]) {
       const node = document.createElement('div');
       node.setAttribute('data-window-surface', '');
       node.setAttribute('data-test-surface', '');
       node.style.cssText = 'position: fixed; background: #336; ' + style;
       document.body.appendChild(node);
     }`,
    [styles],
  );
}

/** The program still answers, from the same process, and its window's shape lies inside it. */
async function stillShaped(what, pid) {
  assert.deepEqual(await invoke('plugin:window|get_all_windows'), { value: ['main'] }, what);
  assert.equal(session.pid, pid, what);
  assert.equal(session.exitCode(), null, what);
  const window = mainWindow();
  const shape = boundingShape(window);
  assert.ok(
    shape.x >= 0 && shape.y >= 0 && shape.x + shape.width <= window.width && shape.y + shape.height <= window.height,
    `${what}: the shape ${JSON.stringify(shape)} reaches out of the ${window.width}x${window.height} window`,
  );
  return shape;
}

before(async () => {
  session = await ProgramSession.start(PROGRAM);
  await session.waitForSignInCard();
  await waitFor(() => boundingShape(mainWindow()).width < mainWindow().width, {
    what: 'the sign-in card to shape the window',
  });
});

after(async () => {
  await session?.stop();
});

test('marked surfaces far larger than the window are cut to it, and the program runs on', async () => {
  const pid = session.pid;
  const own = await stillShaped('the sign-in card', pid);
  const cases = [
    [
      'a 300 x 40,000 px list with round corners',
      ['left: 140px; top: 4px; width: 300px; height: 40000px; border-radius: 24px'],
    ],
    [
      'a circle 100,000 px across',
      ['left: -49710px; top: -49640px; width: 100000px; height: 100000px; border-radius: 50%'],
    ],
    [
      'a circle 33,554,428 px across',
      ['left: -16776924px; top: -16776854px; width: 33554428px; height: 33554428px; border-radius: 50%'],
    ],
    [
      '60 strips of 33,000,000 px',
      Array.from(
        { length: 60 },
        (_, i) => `left: ${i * 9}px; top: -100px; width: 8px; height: 33000000px; border-radius: 4px`,
      ),
    ],
  ];
  for (const [what, styles] of cases) {
    await markSurfaces(styles);
    // The page sends the new surfaces on its next frame; each reaches the window's bottom edge.
    await waitFor(
      () => {
        const shape = boundingShape(mainWindow());
        return shape && shape.y + shape.height === mainWindow().height;
      },
      { timeoutMs: 20000, what: `the window cut to ${what}` },
    );
    await stillShaped(what, pid);
  }
  await markSurfaces([]);
  await waitFor(() => JSON.stringify(boundingShape(mainWindow())) === JSON.stringify(own), {
    timeoutMs: 20000,
    what: "the sign-in card's own shape back",
  });
});

test('numbers sent straight to the command are taken or refused at once, and the program runs on', async () => {
  const pid = session.pid;
  const surface = (x, y, width, height, radius) => ({ x, y, width, height, radius });
  const max = Number.MAX_VALUE;
  const taken = [
    [surface(-1e300, -1e300, 2e300, 2e300, 1e300)],
    [surface(1e300, 1e300, 1e300, 1e300, -1e300)],
    [surface(-max, -max, max, max, max), surface(0, 0, max, max, max)],
    Array.from({ length: 64 }, (_, i) => surface(i, -16776854, 33554428, 33554428, 16777214)),
  ];
  for (const surfaces of taken) {
    const started = Date.now();
    assert.deepEqual(await invoke('plugin:window|set_shape', { surfaces }), { value: null }, JSON.stringify(surfaces));
    assert.ok(Date.now() - started < 5000, `${JSON.stringify(surfaces)} took ${Date.now() - started} ms`);
    await stillShaped(JSON.stringify(surfaces).slice(0, 80), pid);
  }
  // Numbers JSON cannot carry arrive as null (NaN, Infinity), or as text: refused with the reason.
  const refused = {
    error:
      'invalid argument `surfaces` of command `plugin:window|set_shape`: expected a list of at most 64 {x, y, width, height, radius} with finite numbers',
  };
  for (const surfaces of [
    [surface(NaN, 0, 10, 10, 0)],
    [surface(0, 0, Infinity, 10, 0)],
    [{ ...surface(0, 0, 1, 1, 0), x: '1e999' }],
  ])
    assert.deepEqual(await invoke('plugin:window|set_shape', { surfaces }), refused);
  await stillShaped('after the refusals', pid);
});
