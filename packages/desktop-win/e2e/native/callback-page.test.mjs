// The static sign-in callback notice, served by the program under its content security policy: its
// one inline style element runs only because the shell stamps it with the response's nonce.

import assert from 'node:assert/strict';
import { after, before, test } from 'node:test';

import { PROGRAM } from './paths.mjs';
import { ProgramSession } from './webdriver.mjs';

const NOTICE_BACKGROUND = 'rgb(11, 10, 16)'; // #0b0a10

let session;

before(async () => {
  session = await ProgramSession.start(PROGRAM);
  await session.navigate('app://localhost/auth/callback.html?token=not-for-this-page&refreshToken=nor-this');
  await session.waitForText('Unsupported Callback');
});

after(async () => {
  await session?.stop();
});

test('the notice is styled by its nonce-stamped style element and reads nothing from its address', async () => {
  const page = await session.execute(`
    const style = document.querySelector('style');
    return {
      title: document.title,
      background: getComputedStyle(document.body).backgroundColor,
      nonce: style.nonce,
      paragraphs: [...document.querySelectorAll('p')].map((p) => p.textContent.trim()),
      scripts: document.scripts.length,
    };`);
  assert.equal(page.title, 'Quorvane Auth Callback');
  assert.equal(page.background, NOTICE_BACKGROUND);
  assert.ok(page.nonce.length > 0 && !page.nonce.includes('__QUORVANE'), `a real nonce, got "${page.nonce}"`);
  assert.deepEqual(page.paragraphs, [
    'This page no longer accepts tokens directly from the URL.',
    'Please close this window and restart sign-in from the Quorvane desktop app.',
  ]);
  assert.equal(page.scripts, 0);
  assert.equal(session.sessionFile(), null, 'nothing was stored');
  await session.screenshot('callback-notice');
});

test('a style element without the nonce is refused, so the policy is in force', async () => {
  const applied = await session.execute(`
    const style = document.createElement('style');
    style.textContent = 'body { background-color: rgb(1, 2, 3) !important; }';
    document.head.append(style);
    return getComputedStyle(document.body).backgroundColor;`);
  assert.equal(applied, NOTICE_BACKGROUND);
});
