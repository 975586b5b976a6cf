#!/usr/bin/env node
// The person at the keyboard for scripts/tests/run-keeps-accounts.sh: scripts/run.sh starts this in
// the program's place (QUORVANE_RUN_PROGRAM), and it drives the real test build through WebDriver
// against the stand-in run.sh started, on the data folder QV_KEEP_DATA_HOME.
//   sign-up    signs up in the card, verifies the address with the link on the stand-in's mail page,
//              signs in and quits with the layout's close button
//   signed-in  starts the program again and expects the signed-in layout without being asked

import assert from 'node:assert/strict';
import { spawn } from 'node:child_process';

import { BACKEND_URL, PROGRAM } from '../../packages/desktop-win/e2e/native/paths.mjs';
import { ProgramSession, buttonNamed, waitFor } from '../../packages/desktop-win/e2e/native/webdriver.mjs';

const EMAIL = 'kept.between.runs@example.com';
const PASSWORD = 'correct-horse-battery';
const CAPTURE_VIEW = '[aria-label="Voice capture"]';

/** The verification link the stand-in's page lists for EMAIL, as a person would copy it. */
async function linkOnMailPage() {
  const page = await (await fetch(`${BACKEND_URL}/`)).text();
  const entry = page.split('<li>').find((item) => item.includes(EMAIL) && item.includes('quorvane://verify-email'));
  return entry?.match(/href="(quorvane:\/\/verify-email\?token=[^"]+)"/)?.[1];
}

/** The desktop hands a clicked quorvane:// link to a second launch, which passes it on and ends. */
function openLink(session, link) {
  return new Promise((resolve, reject) => {
    const child = spawn(PROGRAM, [link], { env: { ...process.env, ...session.env }, stdio: 'ignore' });
    child.once('error', reject);
    child.once('exit', (code) => resolve(code));
  });
}

async function signUp(session) {
  await session.waitForSignInCard();
  await session.click(buttonNamed('Sign Up'));
  await session.type('#auth-email', EMAIL);
  await session.type('#auth-password', PASSWORD);
  await session.click(buttonNamed('Get Started'));
  await session.waitForText('Please check your inbox');
  const link = await waitFor(linkOnMailPage, { what: 'the verification e-mail on the stand-in page' });
  assert.equal(await openLink(session, link), 0, 'the second launch hands the link over');
  await session.waitForText('Email Verified!');
  await session.click(buttonNamed('Sign In'));
  await session.click({ xpath: '//button[@aria-pressed][normalize-space()="Sign In"]' });
  await session.clear('#auth-email');
  await session.type('#auth-email', EMAIL);
  await session.clear('#auth-password');
  await session.type('#auth-password', PASSWORD);
  await session.click(buttonNamed('Welcome Back'));
  await session.waitForSelector(CAPTURE_VIEW);
}

async function expectSignedIn(session) {
  await session.waitForSelector(CAPTURE_VIEW);
  assert.equal(await session.execute("return document.querySelector('#auth-email')"), null, 'no sign-in card');
}

const steps = { 'sign-up': signUp, 'signed-in': expectSignedIn };
const step = steps[process.argv[2]];
if (!step || !process.env.QV_KEEP_DATA_HOME) {
  console.error(`usage: QV_KEEP_DATA_HOME=DIR ${process.argv[1]} ${Object.keys(steps).join('|')}`);
  process.exit(2);
}

const session = await ProgramSession.start(PROGRAM, { dataHome: process.env.QV_KEEP_DATA_HOME });
try {
  await step(session);
  // The window has no title bar: the user quits with the layout's own close button.
  assert.equal(await session.quitWith('button[aria-label="Close"]'), 0);
} catch (error) {
  console.error(`${process.argv[2]}: ${error.stack}\nprogram: ${session.stderr()}`);
  process.exitCode = 1;
} finally {
  await session.stop();
}
