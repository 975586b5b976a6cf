// The screens of the real program at its 580×720 window, where WebKitGTK draws them: nothing is cut
// off by the window, the primary actions stay reachable, native controls are readable on the dark
// page, one scroll area per view. Each screen is saved to build/e2e-artifacts for a look.
//   scripts/with-display.sh node packages/desktop-win/e2e/native/run.mjs screens.test.mjs

import assert from 'node:assert/strict';
import { after, before, test } from 'node:test';

import { adminClient } from './backend.mjs';
import { PROGRAM } from './paths.mjs';
import { ProgramSession, buttonNamed, waitFor } from './webdriver.mjs';

const EMAIL = 'screens@example.com';
const PASSWORD = 'correct-horse-battery';
const LONG_NAME = 'Maximilian Alexander Featherstonehaugh-Worthington';
const CAPTURE_VIEW = '[aria-label="Voice capture"]';
const REVIEW = '[role="dialog"][aria-labelledby]';
const TRANSCRIPT = Array.from(
  { length: 14 },
  (_, i) => `Line ${i + 1}: remind me to send the quarterly report to the finance team before Friday.`,
).join('\n');

let session;
let admin;

before(async () => {
  admin = await adminClient();
  await admin.seedUser({ email: EMAIL, password: PASSWORD, name: LONG_NAME });
  await admin.seedIntegration({
    email: EMAIL,
    type: 'ASANA',
    savedResources: [{ externalResourceId: 'p1', name: 'Launch' }],
  });
  session = await ProgramSession.start(PROGRAM);
});

after(async () => {
  await session?.stop();
});

/** The element's box in the page, or null. */
const box = (selector) =>
  session.execute(
    `const element = document.querySelector(arguments[0]);
     if (!element) return null;
     const { top, bottom, left, right } = element.getBoundingClientRect();
     return { top, bottom, left, right, width: innerWidth, height: innerHeight };`,
    [selector],
  );

const buttonBox = (text) =>
  session.execute(
    `const button = [...document.querySelectorAll('button')].find((b) => b.textContent.trim().startsWith(arguments[0]));
     if (!button) return null;
     const { top, bottom, left, right } = button.getBoundingClientRect();
     return { top, bottom, left, right, width: innerWidth, height: innerHeight };`,
    [text],
  );

function assertInside(found, what) {
  assert.ok(found, `${what} is shown`);
  assert.ok(found.top >= 0 && found.left >= 0, `${what} starts inside the window: ${JSON.stringify(found)}`);
  assert.ok(
    found.bottom <= found.height && found.right <= found.width,
    `${what} ends inside the window: ${JSON.stringify(found)}`,
  );
}

/** Elements that scroll now (content taller than their box, overflow auto or scroll) under `root`. */
const scrollingAreas = (root) =>
  session.execute(
    `return [...document.querySelectorAll(arguments[0] + ' *')].filter((element) => {
       const { overflowY } = getComputedStyle(element);
       return (overflowY === 'auto' || overflowY === 'scroll') && element.scrollHeight > element.clientHeight + 1;
     }).length`,
    [root],
  );

test('the sign-in card with an error text fits the window', async () => {
  await session.waitForSignInCard();
  await session.type('#auth-email', EMAIL);
  await session.type('#auth-password', 'not-the-password');
  await session.click(buttonNamed('Welcome Back'));
  await session.waitForSelector('[role="alert"]');
  await session.screenshot('screen-sign-in-error');
  assertInside(await box('[role="dialog"]'), 'the sign-in card');
});

test('a long user name is cut with an ellipsis and keeps its gaps', async () => {
  await session.execute("document.getElementById('auth-password').value = ''");
  await session.type('#auth-password', PASSWORD);
  await session.click(buttonNamed('Welcome Back'));
  await session.waitForSelector(CAPTURE_VIEW);
  await waitFor(() => session.execute('return innerWidth === 580 && innerHeight === 720'), {
    what: 'the signed-in window size',
  });
  const menu = await box('button[aria-haspopup="true"]');
  assertInside(menu, 'the user menu button');
  const miniHud = await box('button[aria-label="Switch to mini HUD"]');
  assert.ok(menu.left - miniHud.right >= 8, `a gap before the user menu: ${menu.left - miniHud.right}px`);
  assert.ok(menu.width - menu.right >= 8, `a gap after the user menu: ${menu.width - menu.right}px`);
  const cut = await session.execute(
    `const label = document.querySelector('button[aria-haspopup="true"] .truncate');
     return getComputedStyle(label).textOverflow === 'ellipsis' && label.scrollWidth > label.clientWidth;`,
  );
  assert.equal(cut, true, 'the name is cut with an ellipsis');
  await session.screenshot('screen-long-user-name');
});

test('Manage Integrations scrolls in one place', async () => {
  await session.click('button[aria-label="Integrations"]');
  await session.waitForText('Manage Integrations');
  await session.screenshot('screen-integrations');
  assert.equal(await scrollingAreas('main'), 1);
  await session.click('button[aria-label="Go back"]');
  await session.waitForSelector(CAPTURE_VIEW);
});

test('the review dialog: readable Priority, "What we heard" scrolls inside, the actions stay in view', async () => {
  await admin.queueTranscription(TRANSCRIPT, {
    title: 'Send the quarterly report',
    description: 'To the finance team, before Friday.',
    priority: 'high',
    dueDate: '2026-12-18',
    tags: ['finance', 'reports'],
    subtasks: ['Collect the figures', 'Write the summary'],
  });
  await waitFor(
    () => session.execute(`return !document.querySelector('button[aria-label="Start recording"]')?.disabled`),
    {
      what: 'the orb ready with a destination',
    },
  );
  await session.click('button[aria-label="Start recording"]');
  await session.waitForSelector('button[aria-label="Stop recording"]');
  await waitFor(
    () =>
      session.execute(
        `const [m, s] = (document.querySelector('button[aria-label="Stop recording"]')?.textContent.trim() ?? '0:0').split(':').map(Number);
         return m * 60 + s >= 2;`,
      ),
    { what: 'two seconds on the recording clock' },
  );
  await session.click('button[aria-label="Stop recording"]');
  await session.waitForSelector(REVIEW);
  await session.waitForText('Review Task');

  const priority = await session.execute(
    `const select = [...document.querySelectorAll('${REVIEW} select')].find((s) => s.value === 'high');
     if (!select) return null;
     const style = getComputedStyle(select);
     return { appearance: style.appearance, color: style.color, background: style.backgroundColor };`,
  );
  assert.ok(priority, 'the Priority select shows the parsed priority');
  assert.equal(priority.appearance, 'none', 'drawn by the page, not by the light desktop theme');
  await session.screenshot('screen-review-priority');

  await session.click({ xpath: '//summary[contains(normalize-space(), "What we heard")]' });
  await waitFor(() => session.execute(`return document.querySelector('${REVIEW} details')?.open === true`), {
    what: 'the transcript open',
  });
  const hint = await session.execute(
    `const hint = [...document.querySelectorAll('${REVIEW} summary span')].find((s) => s.textContent === 'click to view');
     return hint ? hint.getClientRects().length > 0 : false;`,
  );
  assert.equal(hint, false, '"click to view" goes once it is open');
  assertInside(await buttonBox('Create in Asana'), 'the Create button');
  assertInside(await buttonBox('Discard'), 'the Discard button');
  assertInside(await box(REVIEW), 'the review dialog');
  assert.equal(await scrollingAreas(REVIEW), 1, 'the fields scroll in one area');
  await session.screenshot('screen-review-transcript-open');
});
