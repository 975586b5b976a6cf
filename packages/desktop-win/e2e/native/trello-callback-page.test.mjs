// The retired Trello callback notice, served by the program under its content security policy: its
// look comes from an external style sheet and its one job, from an external script, is to drop a
// token sent in its address, so neither needs an exception in the policy.

import assert from 'node:assert/strict';
import { after, before, test } from 'node:test';

import { PROGRAM } from './paths.mjs';
import { ProgramSession } from './webdriver.mjs';

const NOTICE_BACKGROUND = 'rgb(11, 10, 16)'; // #0b0a10

let session;

before(async () => {
  session = await ProgramSession.start(PROGRAM);
  await session.navigate('app://localhost/auth/trello-callback.html?state=s1#token=not-for-this-page');
  await session.waitForText('Legacy Callback Disabled');
});

after(async () => {
  await session?.stop();
});

test('the notice is styled and scripted from its own files, and its address keeps no token', async () => {
  const page = await session.execute(`
    return {
      title: document.title,
      href: location.href,
      background: getComputedStyle(document.body).backgroundColor,
      cardWidth: getComputedStyle(document.querySelector('.card')).maxWidth,
      inlineStyles: document.querySelectorAll('style').length,
      inlineScripts: [...document.scripts].filter((script) => !script.src).length,
      paragraphs: [...document.querySelectorAll('p')].map((p) => p.textContent.trim()),
    };`);
  assert.equal(page.title, 'Quorvane Trello Callback');
  assert.equal(page.href, 'app://localhost/auth/trello-callback.html');
  assert.equal(page.background, NOTICE_BACKGROUND);
  assert.equal(page.cardWidth, '440px');
  assert.equal(page.inlineStyles, 0);
  assert.equal(page.inlineScripts, 0);
  assert.deepEqual(page.paragraphs, [
    "Trello desktop OAuth now completes through Quorvane's backend relay instead of browser storage.",
    'Please close this window and reconnect Trello from the desktop app.',
  ]);
  assert.equal(session.sessionFile(), null, 'nothing was stored');
  await session.screenshot('trello-callback-notice');
});
