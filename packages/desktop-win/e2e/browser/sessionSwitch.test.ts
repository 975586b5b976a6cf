import type { Page } from 'playwright-core';
import { describe, expect, it } from 'vitest';
import { useClientHarness } from './harness/index.js';

const e2e = useClientHarness({ requireEmailVerification: false });

const ANA = { email: 'ana.first@example.com', password: 'first-password-1', label: 'ana.first' };
const BO = { email: 'bo.second@example.com', password: 'second-password-2', label: 'bo.second' };
const PORTAL_KEY = '/auth/portal-key';

async function signIn(page: Page, who: typeof ANA): Promise<void> {
  await page.getByLabel('Email Address').fill(who.email);
  await page.getByLabel('Password', { exact: true }).fill(who.password);
  await page.getByRole('button', { name: 'Welcome Back' }).click();
  await page.getByRole('button', { name: who.label }).waitFor();
}

async function signOut(page: Page, who: typeof ANA): Promise<void> {
  await page.getByRole('button', { name: who.label }).click();
  await page.getByRole('button', { name: 'Sign out' }).click();
  await page.getByRole('button', { name: 'Welcome Back' }).waitFor();
}

const isPost = (path: string) => (entry: { method: string; path: string }) =>
  entry.method === 'POST' && entry.path === path;

async function tasksOf(token: string): Promise<unknown> {
  const answer = await fetch(`${e2e.backend.url}/api/tasks`, { headers: { authorization: `Bearer ${token}` } });
  return answer.json();
}

describe('a request of one account answered after a switch to another', () => {
  it('never reaches the second account, which stays signed in', async () => {
    await e2e.admin.seedUser({ email: ANA.email, password: ANA.password });
    const bo = await e2e.admin.seedUser({ email: BO.email, password: BO.password });
    await e2e.admin.seedTasks(BO.email, [{ title: 'Call the plumber' }]);
    const boTasks = await tasksOf(bo.token);
    const { page, calls } = await e2e.openApp();
    await page.goto(e2e.appUrl);
    await page.getByRole('button', { name: 'Welcome Back' }).waitFor();

    // Ana asks for a portal key (a request that acts for the account); the backend holds it.
    await signIn(page, ANA);
    const { id } = await e2e.admin.addFault({ method: 'POST', path: PORTAL_KEY, hold: true });
    await page.getByRole('button', { name: ANA.label }).click();
    await page.getByRole('button', { name: 'Account' }).click();
    await page.getByRole('button', { name: 'Open Account Portal' }).click();
    await expect.poll(async () => (await e2e.admin.faults()).find((fault) => fault.id === id)?.held).toBe(1);

    // She signs out (which ends her session at the backend) and Bo signs in.
    await signOut(page, ANA);
    await signIn(page, BO);
    await page.getByText(`Signed in as ${BO.email}`).waitFor();
    const boSession = await page.evaluate(() => window.__QUORVANE_TEST__!.session());
    const journalBefore = (await e2e.admin.requests()).length;

    // Her request now reaches the backend with her ended session and is answered 401.
    await e2e.admin.releaseFault(id);
    await e2e.admin.clearFaults();
    await expect
      .poll(async () => (await e2e.admin.requests()).filter(isPost(PORTAL_KEY)).map((entry) => entry.status))
      .toEqual([401]);
    // Time for anything the client might still send for it.
    await page.waitForTimeout(500);

    // Preflights and this test's own calls aside, the backend saw nothing else: no refresh, no re-send with Bo's token.
    const after = (await e2e.admin.requests())
      .slice(journalBefore)
      .filter((entry) => entry.method !== 'OPTIONS' && !entry.path.startsWith('/__admin/'));
    expect(after.map((entry) => `${entry.method} ${entry.path} ${entry.status}`)).toEqual([`POST ${PORTAL_KEY} 401`]);
    // No portal signed in as anybody: only the portal's own front page (the fallback when no key came).
    const opened = calls.filter((call) => call.cmd === 'plugin:shell|open').map((call) => call.args.path);
    expect(opened).toEqual(['https://app.quorvane.com/']);
    expect(await page.evaluate(() => window.__QUORVANE_TEST__!.session())).toBe(boSession);
    expect(await page.getByText(`Signed in as ${BO.email}`).isVisible()).toBe(true);
    expect(await tasksOf(bo.token)).toEqual(boTasks);
  });
});
