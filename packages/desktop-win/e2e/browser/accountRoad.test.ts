import type { Page } from 'playwright-core';
import { describe, expect, it } from 'vitest';
import { settledScreenshot } from './harness/screenshot.js';
import { useClientHarness } from './harness/index.js';

// New accounts may sign in at once, so a sign-up ends signed in.
const e2e = useClientHarness({ requireEmailVerification: false });

const EMAIL = 'road.runner@example.com';
const PASSWORD = 'correct-horse-battery';

async function fillCard(page: Page, email: string, password: string): Promise<void> {
  await page.getByLabel('Email Address').fill(email);
  await page.getByLabel('Password', { exact: true }).fill(password);
}

async function signOut(page: Page): Promise<void> {
  await page.getByRole('button', { name: 'road.runner' }).click();
  await page.getByRole('button', { name: 'Sign out' }).click();
  await page.getByRole('button', { name: 'Welcome Back' }).waitFor();
}

async function storedSession(page: Page): Promise<string | null> {
  return page.evaluate(() => window.__QUORVANE_TEST__!.session());
}

describe('the account road', () => {
  it('signs up, moves between views, opens the portal, survives a restart, signs out and back in', async () => {
    const { page, calls } = await e2e.openApp();
    await page.goto(e2e.appUrl);

    // Nobody is signed in: the card, shaped and shown by its own window requests.
    await page.getByRole('button', { name: 'Welcome Back' }).waitFor();
    expect(calls.map((call) => call.cmd)).toEqual(
      expect.arrayContaining(['plugin:window|set_size', 'plugin:window|center', 'plugin:window|show']),
    );
    await settledScreenshot(e2e, page, 'sign-in-card');

    // Sign up: the new account is really signed in, with its token pair stored.
    await page.getByRole('button', { name: 'Sign Up' }).click();
    await fillCard(page, EMAIL, PASSWORD);
    await page.getByRole('button', { name: 'Get Started' }).click();
    await page.getByRole('region', { name: 'Voice capture' }).waitFor();
    expect(JSON.parse((await storedSession(page))!)).toEqual({
      accessToken: expect.any(String),
      refreshToken: expect.any(String),
    });
    expect(calls).toContainEqual({
      cmd: 'plugin:window|set_size',
      args: { label: 'main', value: { Logical: { width: 580, height: 720 } } },
    });
    await settledScreenshot(e2e, page, 'signed-in-layout');

    // Views: the account screen and back to capture.
    await page.getByRole('button', { name: 'road.runner' }).click();
    await settledScreenshot(e2e, page, 'user-menu');
    await page.getByRole('button', { name: 'Account' }).click();
    await page.getByText(`Signed in as ${EMAIL}`).waitFor();
    await settledScreenshot(e2e, page, 'account-screen');
    await page.getByRole('button', { name: 'Open Account Portal' }).click();
    await expect
      .poll(() => calls.filter((call) => call.cmd === 'plugin:shell|open').map((call) => call.args.path))
      .toEqual([expect.stringMatching(/^https:\/\/app\.quorvane\.com\/portal\?authKey=[^&]+$/)]);
    await page.getByRole('button', { name: 'Go back' }).click();
    await page.getByRole('region', { name: 'Voice capture' }).waitFor();

    // A restart restores the stored sign-in without asking again.
    await page.reload();
    await page.getByRole('region', { name: 'Voice capture' }).waitFor();

    await signOut(page);
    expect(await storedSession(page)).toBeNull();
    const logouts = (await e2e.admin.requests()).filter(
      (entry) => entry.method === 'POST' && entry.path === '/auth/logout',
    );
    expect(logouts).toHaveLength(1);

    // A wrong password is refused with the backend's own words; the card keeps what was typed.
    await fillCard(page, EMAIL, 'not-the-password');
    await page.getByRole('button', { name: 'Welcome Back' }).click();
    await expect.poll(() => page.getByRole('alert').textContent()).toBe('Invalid email or password');
    expect(await page.getByLabel('Email Address').inputValue()).toBe(EMAIL);
    await settledScreenshot(e2e, page, 'sign-in-refused');

    await page.getByLabel('Password', { exact: true }).fill(PASSWORD);
    await page.getByRole('button', { name: 'Welcome Back' }).click();
    await page.getByRole('region', { name: 'Voice capture' }).waitFor();
    await signOut(page);
  });
});
