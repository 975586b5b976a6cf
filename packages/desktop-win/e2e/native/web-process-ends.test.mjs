// A page whose web process keeps ending, in the real program: the shell loads it again after a pause
// that grows with each end in a row, and after the fourth end within a minute shows a plain page with
// a way to try again instead of reloading for ever. The program runs on throughout.
// Each end is caused once the page loaded anew has finished loading, and a moment later: a web
// process killed within moments of its start takes WebKitGTK's launcher, and the program, down.
//   scripts/with-display.sh node packages/desktop-win/e2e/native/run.mjs web-process-ends.test.mjs

import assert from 'node:assert/strict';
import { after, before, test } from 'node:test';
import { setTimeout as sleep } from 'node:timers/promises';

import { PROGRAM } from './paths.mjs';
import { ProgramSession, waitFor } from './webdriver.mjs';
import { pressKey, visibleWindows } from './x11.mjs';

const ENDED_PAGE = 'app://localhost/web-process-ended.html';

let session;

before(async () => {
  session = await ProgramSession.start(PROGRAM, { env: { QUORVANE_LOG: 'debug' } });
  await session.waitForSignInCard();
});

after(async () => {
  await session?.stop().catch((error) => console.error(error));
});

/** The program's log lines that hold `text`. */
const linesWith = (text) =>
  session
    .stderr()
    .split('\n')
    .filter((line) => line.includes(text));
/** How many loads of the main window's page finished at `ENDED_PAGE` (true) or elsewhere (false). */
const loads = (ended) =>
  linesWith('load-finished').filter((line) => line.trimEnd().endsWith(` ${ENDED_PAGE}`) === ended).length;

test('ends in a row: reloads after 250, 500 and 1000 ms, then the page that offers to try again', async () => {
  const finished = () => linesWith('load-finished').length;
  for (let end = 1; end <= 4; end++) {
    const before = finished();
    await session.killWebProcess();
    if (end === 4) break;
    await waitFor(() => finished() > before, { what: `the page loaded anew after end ${end}` });
    await sleep(500);
  }
  await waitFor(() => loads(true) === 1, { what: 'the page that offers to try again' });
  const programPages = loads(false);
  assert.deepEqual(
    linesWith('reloading the page in').map((line) => line.match(/in (\d+) ms/)[1]),
    ['250', '500', '1000'],
  );
  await sleep(3000);
  // Not reloaded by itself, and the program runs on.
  assert.equal(loads(true), 1);
  assert.equal(loads(false), programPages);
  assert.equal(session.exitCode(), null);
});

test('“Try again” loads the program’s page again', async () => {
  const programPages = loads(false);
  const [window] = visibleWindows(session.pid);
  assert.ok(window, 'the program shows its window');
  pressKey(window, 'Tab');
  pressKey(window, 'Return');
  await waitFor(() => loads(false) === programPages + 1, { what: 'the program’s page after “Try again”' });
  assert.equal(session.exitCode(), null);
});
