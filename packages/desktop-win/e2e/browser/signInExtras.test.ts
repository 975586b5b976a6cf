import type { Page } from 'playwright-core';
import { describe, expect, it } from 'vitest';
import { settledScreenshot } from './harness/screenshot.js';
import { useClientHarness, type AppPage, type ShellCall } from './harness/index.js';

// New e-mail accounts must verify their address first, as the stand-in asks by default.
const e2e = useClientHarness();

const signedIn = (page: Page) => page.getByRole('region', { name: 'Voice capture' }).waitFor();

async function launch(options?: { startLinks?: string[]; session?: string }): Promise<AppPage> {
  const app = await e2e.openApp({ session: options?.session ?? null });
  if (options?.startLinks) {
    const links = options.startLinks;
    await app.page.addInitScript((urls) => window.__QUORVANE_TEST__!.setStartDeepLinks(urls), links);
  }
  await app.page.goto(e2e.appUrl);
  return app;
}

async function deliverLink(page: Page, url: string, times = 1): Promise<void> {
  await page.evaluate(([link, count]) => window.__QUORVANE_TEST__!.deliverDeepLinks([link], count), [
    url,
    times,
  ] as const);
}

/** The sign-in address the card handed to the shell, by the command it used. */
async function openedAddress(calls: ShellCall[], cmd: string, arg: string): Promise<string> {
  await expect.poll(() => calls.some((call) => call.cmd === cmd)).toBe(true);
  return String(calls.find((call) => call.cmd === cmd)!.args[arg]);
}

/** Plays the user on the stand-in's page in the provider's place. */
async function answerProviderPage(authUrl: string, email: string, choice: 'Allow' | 'Deny'): Promise<string> {
  const { page: provider } = await e2e.openApp();
  await provider.goto(await e2e.admin.providerPage(authUrl));
  await provider.getByLabel('Email').fill(email);
  await provider.getByRole('button', { name: choice }).click();
  const heading = await provider.getByRole('heading').first().textContent();
  await provider.close();
  return heading ?? '';
}

async function signInWithPassword(page: Page, email: string, password: string): Promise<void> {
  await page.getByLabel('Email Address').fill(email);
  await page.getByLabel('Password', { exact: true }).fill(password);
  await page.getByRole('button', { name: 'Welcome Back' }).click();
}

describe('sign-in through a provider', () => {
  it('Google: the page opens in the OAuth window and the card signs in by polling', async () => {
    const { page, calls } = await launch();
    await page.getByRole('button', { name: 'Welcome Back' }).waitFor();
    await settledScreenshot(e2e, page, 'sign-in-card-providers');
    await page.getByRole('button', { name: 'Continue with Google' }).click();
    await page.getByRole('button', { name: 'Processing...' }).waitFor();

    const authUrl = await openedAddress(calls, 'open_oauth_window', 'url');
    expect(authUrl).toMatch(/^https:\/\/accounts\.google\.com\//);
    expect(await answerProviderPage(authUrl, 'grace.google@example.com', 'Allow')).toBe("You're signed in");

    await signedIn(page);
    expect(JSON.parse((await page.evaluate(() => window.__QUORVANE_TEST__!.session()))!)).toEqual({
      accessToken: expect.any(String),
      refreshToken: expect.any(String),
    });
    const polls = (await e2e.admin.requests()).filter(
      (request) => request.method === 'POST' && request.path === '/auth/check-auth',
    );
    expect(polls.length).toBeGreaterThanOrEqual(1);
    expect(polls.every((request) => !request.authorized)).toBe(true);
  });

  it('Microsoft: the OAuth window refuses the host, so the browser opens it; denying ends with the backend text', async () => {
    const { page, calls } = await launch();
    await page.getByRole('button', { name: 'Welcome Back' }).waitFor();
    await page.evaluate(() =>
      window.__QUORVANE_TEST__!.setError('open_oauth_window', 'URL host is not in the allowed list'),
    );
    await page.getByRole('button', { name: 'Continue with Microsoft' }).click();

    const authUrl = await openedAddress(calls, 'plugin:shell|open', 'path');
    expect(authUrl).toMatch(/^https:\/\/login\.microsoftonline\.com\//);
    expect(await answerProviderPage(authUrl, 'mia.microsoft@example.com', 'Deny')).toBe('Sign-in cancelled');

    await page.getByRole('alert').filter({ hasText: 'Microsoft sign-in was cancelled. Please try again.' }).waitFor();
    expect(await page.getByRole('button', { name: 'Continue with Microsoft' }).isEnabled()).toBe(true);
  });

  it('times out after five minutes of waiting (on a fake clock)', async () => {
    const app = await e2e.openApp();
    await app.page.clock.install();
    await app.page.goto(e2e.appUrl);
    await app.page.getByRole('button', { name: 'Continue with Google' }).click();
    await openedAddress(app.calls, 'open_oauth_window', 'url');

    await app.page.clock.fastForward(301_500);
    await app.page.getByRole('alert').filter({ hasText: 'Sign in timed out. Please try again.' }).waitFor();
    expect(await app.page.getByRole('button', { name: 'Continue with Google' }).isEnabled()).toBe(true);
  });
});

describe('password reset and e-mail verification by link', () => {
  it('reset: request, the e-mailed link, a new password, and a sign-in with it', async () => {
    const email = 'reset.road@example.com';
    await e2e.admin.seedUser({ email, password: 'the-old-password-1' });
    const { page, calls } = await launch();

    await page.getByRole('button', { name: 'Forgot password?' }).click();
    await page.getByLabel('Email Address').fill(email);
    await page.getByRole('button', { name: 'Send Reset Link' }).click();
    await page.getByRole('heading', { name: 'Check Your Email' }).waitFor();

    const [mail] = await e2e.admin.mails(email);
    expect(mail?.kind).toBe('password-reset');
    await deliverLink(page, `quorvane://reset-password?token=${encodeURIComponent(mail!.token)}`, 3);
    await page.getByRole('heading', { name: 'Set New Password' }).waitFor();
    expect(calls.filter((call) => call.cmd === 'plugin:window|set_focus')).toHaveLength(1);

    await page.getByLabel('New Password').fill('the-new-password-2');
    await page.getByRole('button', { name: 'Reset Password' }).click();
    await page.getByRole('heading', { name: 'Password Reset Complete' }).waitFor();
    await page.getByRole('button', { name: 'Sign In' }).click();

    await signInWithPassword(page, email, 'the-old-password-1');
    await page.getByRole('alert').filter({ hasText: 'Invalid email or password' }).waitFor();
    await signInWithPassword(page, email, 'the-new-password-2');
    await signedIn(page);
  });

  it('verification: sign up, the e-mailed link (delivered three times) verifies once, then sign in', async () => {
    const email = 'verify.road@example.com';
    const password = 'a-long-enough-password';
    const { page } = await launch();
    await page.getByRole('button', { name: 'Sign Up' }).click();
    await page.getByLabel('Email Address').fill(email);
    await page.getByLabel('Password', { exact: true }).fill(password);
    await page.getByRole('button', { name: 'Get Started' }).click();
    await page.getByRole('heading', { name: 'Verify Your Email' }).waitFor();

    const mails = await e2e.admin.mails(email);
    expect(mails.at(-1)?.link).toMatch(/^quorvane:\/\/verify-email\?token=/);
    await deliverLink(page, mails.at(-1)!.link, 3);
    await page.getByRole('heading', { name: 'Email Verified!' }).waitFor();
    const verifications = (await e2e.admin.requests()).filter(
      (request) => request.method === 'GET' && request.path === '/auth/verify-email',
    );
    expect(verifications.map((request) => request.status)).toEqual([200]);

    await page.getByRole('button', { name: 'Sign In' }).click();
    // Back on the form, the tab chosen before (sign-up) is kept.
    await page.getByRole('button', { name: 'Sign In', exact: true }).click();
    await signInWithPassword(page, email, password);
    await signedIn(page);
  });

  it('a verification link that started the program is verified when the card appears', async () => {
    const email = 'cold.start@example.com';
    const api = e2e.backend.url;
    const registered = await fetch(`${api}/auth/register`, {
      method: 'POST',
      headers: { 'content-type': 'application/json', 'x-quorvane-client': 'desktop-win' },
      body: JSON.stringify({ email, password: 'cold-start-password' }),
    });
    expect(registered.status).toBe(201);
    const [mail] = await e2e.admin.mails(email);

    const { page } = await launch({ startLinks: [mail!.link] });
    await page.getByRole('heading', { name: 'Email Verified!' }).waitFor();
  });
});

describe('damaged links', () => {
  it('a megabyte token and broken percent-encoding end in clear texts, with nothing thrown', async () => {
    const { page } = await launch();
    const pageErrors: string[] = [];
    page.on('pageerror', (error) => pageErrors.push(error.message));
    await page.getByLabel('Email Address').fill('kept@example.com');
    await e2e.admin.clearRequests();

    await deliverLink(page, `quorvane://verify-email?token=${'f'.repeat(1 << 20)}`, 3);
    await page.getByRole('alert').filter({ hasText: 'This verification link is invalid or has expired.' }).waitFor();
    expect((await e2e.admin.requests()).filter((request) => request.path === '/auth/verify-email')).toEqual([]);

    await deliverLink(page, 'quorvane://verify-email?token=%E0%A4%A%zz');
    await page.getByRole('heading', { name: 'Email Verification' }).waitFor();
    await page.getByRole('alert').filter({ hasText: 'This verification link is invalid or has expired.' }).waitFor();
    await expect
      .poll(async () =>
        (await e2e.admin.requests())
          .filter((r) => r.method === 'GET' && r.path === '/auth/verify-email')
          .map((r) => r.status),
      )
      .toEqual([400]);

    // Nothing typed is lost on the way back.
    await page.getByRole('button', { name: 'Back to Sign In' }).click();
    expect(await page.getByLabel('Email Address').inputValue()).toBe('kept@example.com');
    expect(pageErrors).toEqual([]);
  });
});

describe('the card in the 580 x 720 window', () => {
  it('scrolls its content under the window controls, which stay where they are', async () => {
    const { page } = await launch();
    await page.getByRole('button', { name: 'Welcome Back' }).waitFor();
    const close = page.getByRole('button', { name: 'Close' });
    const before = await close.boundingBox();
    // The card is taller than the window: its last button lies below the fold until scrolled to.
    const scrolled = await page.evaluate(() => {
      const scroller = document.querySelector('[role=dialog] .overflow-y-auto')!;
      scroller.scrollTop = scroller.scrollHeight;
      return scroller.scrollTop;
    });
    expect(scrolled).toBeGreaterThan(0);
    expect(await close.boundingBox()).toEqual(before);
    expect(before!.y).toBeGreaterThanOrEqual(0);
  });
});

describe('the start link and a restored sign-in', () => {
  it('is never taken by the card that appears after signing out', async () => {
    const email = 'restored.start@example.com';
    const seeded = await e2e.admin.seedUser({ email, password: 'restored-password' });
    const session = JSON.stringify({ accessToken: seeded.token, refreshToken: seeded.refreshToken });
    await e2e.admin.clearRequests();

    const { page } = await launch({ session, startLinks: ['quorvane://verify-email?token=left-from-start'] });
    await signedIn(page);
    await page.getByRole('button', { name: 'restored.start' }).click();
    await page.getByRole('button', { name: 'Sign out' }).click();
    await page.getByRole('button', { name: 'Welcome Back' }).waitFor();
    await page.waitForTimeout(300);

    expect(await page.getByRole('heading', { name: 'Verifying Email...' }).count()).toBe(0);
    const verifications = (await e2e.admin.requests()).filter((request) => request.path === '/auth/verify-email');
    expect(verifications).toEqual([]);
  });
});

describe('update offer', () => {
  it('offers the release the updater found, installs it once and restarts', async () => {
    const app = await e2e.openApp();
    await app.page.addInitScript(() => {
      window.__QUORVANE_TEST__!.setResult('plugin:updater|check', {
        rid: 1,
        version: '9.1.0',
        currentVersion: '1.0.3',
      });
    });
    await app.page.goto(e2e.appUrl);

    const dialog = app.page.getByRole('dialog', { name: 'Update Quorvane?' });
    await dialog.getByText('Quorvane 9.1.0 is available. Install it now? The app will restart.').waitFor();
    await settledScreenshot(e2e, app.page, 'update-offer');
    await dialog.getByRole('button', { name: 'Install update' }).dblclick();
    await expect.poll(() => app.calls.filter((call) => call.cmd === 'plugin:process|restart').length).toBe(1);
    expect(app.calls.filter((call) => call.cmd === 'plugin:updater|download_and_install')).toEqual([
      { cmd: 'plugin:updater|download_and_install', args: { rid: 1 } },
    ]);
  });
});
