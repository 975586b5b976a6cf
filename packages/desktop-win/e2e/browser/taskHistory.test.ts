import type { Page } from 'playwright-core';
import { describe, expect, it } from 'vitest';
import { useClientHarness } from './harness/index.js';

const e2e = useClientHarness();

const NOW = Date.now();
const minutesAgo = (minutes: number) => new Date(NOW - minutes * 60_000).toISOString();

/** 55 tasks from the desktop, newest first by minute, plus a few from elsewhere. */
function seededTasks() {
  const desktop = Array.from({ length: 55 }, (_, index) => ({
    title: `Desktop task ${index + 1}`,
    integrationType: 'JIRA',
    projectName: 'Operations',
    url: `https://quorvane-local.atlassian.net/browse/OPS-${index + 1}`,
    source: 'desktop-win',
    createdAt: minutesAgo(60 * 24 * 30 + index),
  }));
  return [
    ...desktop,
    {
      title: 'Pay the invoice',
      description: 'Before Friday',
      integrationType: 'ASANA',
      url: 'javascript:alert(document.domain)',
      source: 'mobile-ios',
      status: 'failed',
      createdAt: minutesAgo(5),
    },
    {
      title: 'Book the venue',
      integrationType: 'TRELLO',
      source: 'extension',
      status: 'pending',
      createdAt: minutesAgo(150),
    },
    { title: 'Call the plumber', createdAt: minutesAgo(60 * 24 * 3) },
  ];
}

async function openHistory(email: string) {
  const { token, refreshToken } = await e2e.admin.seedUser({ email, password: 'history-password-1' });
  await e2e.admin.seedTasks(email, seededTasks());
  const app = await e2e.openApp({ session: JSON.stringify({ accessToken: token, refreshToken }) });
  await app.page.goto(e2e.appUrl);
  await app.page.getByRole('button', { name: 'History', exact: true }).click();
  await app.page.getByRole('heading', { name: 'Task History' }).waitFor();
  return app.page;
}

const rows = (page: Page) => page.getByRole('list', { name: 'Tasks' }).getByRole('listitem');
const rowTitled = (page: Page, title: string) => rows(page).filter({ has: page.getByText(title, { exact: true }) });
const listRequests = async () =>
  (await e2e.admin.requests()).filter(
    (request: { method: string; path: string }) => request.method === 'GET' && request.path === '/api/tasks',
  );

describe('the task history in the client', () => {
  it('lists, searches, filters and pages against the stand-in, and recovers from an outage', async () => {
    const page = await openHistory('ana.lima@example.com');

    // The first page: 50 rows, newest first, each with its emblem, tool, date and state.
    await expect.poll(() => rows(page).count()).toBe(50);
    expect(await rows(page).first().innerText()).toMatch(
      /Pay the invoice[\s\S]*Before Friday[\s\S]*IPHONE[\s\S]*Asana[\s\S]*5m ago[\s\S]*Failed/,
    );
    const invoice = rowTitled(page, 'Pay the invoice');
    expect(await invoice.getByRole('link').count()).toBe(0);
    expect(await invoice.getByRole('button').count()).toBe(0);
    expect(await rowTitled(page, 'Book the venue').innerText()).toMatch(
      /BROWSER[\s\S]*Trello[\s\S]*2h ago[\s\S]*Pending/,
    );
    expect(await rowTitled(page, 'Call the plumber').innerText()).toMatch(
      /UNKNOWN[\s\S]*Local[\s\S]*3d ago[\s\S]*Sent/,
    );
    const first = rowTitled(page, 'Desktop task 1');
    expect(await first.getByRole('img', { name: 'Created on Windows desktop' }).count()).toBe(1);
    expect(await first.getByRole('link', { name: 'Open in Jira' }).getAttribute('href')).toBe(
      'https://quorvane-local.atlassian.net/browse/OPS-1',
    );
    const fullDate = await first.locator('time').getAttribute('title');
    expect(fullDate).toMatch(/^[A-Z][a-z]{2} \d{1,2}, \d{4} · \d{1,2}:\d{2}(am|pm)$/);
    await e2e.screenshot(page, 'task-history');

    // Paging: the rest comes with "Load more", which then goes away.
    await page.getByRole('button', { name: 'Load more' }).click();
    await expect.poll(() => rows(page).count()).toBe(58);
    expect(await page.getByRole('button', { name: 'Load more' }).count()).toBe(0);

    // Only the surfaces the user has tasks from get a pill, in the fixed order.
    const pills = page.getByRole('group', { name: 'Filter by surface' }).getByRole('button', { pressed: false });
    expect(await pills.allInnerTexts()).toEqual(['iPhone', 'Browser', 'Windows']);
    await page.getByRole('button', { name: 'iPhone' }).click();
    await expect.poll(() => rows(page).allInnerTexts()).toEqual([expect.stringContaining('Pay the invoice')]);
    await page.getByRole('button', { name: 'All' }).click();
    await expect.poll(() => rows(page).count()).toBe(50);

    // Search: one request after typing stops, trimmed.
    const before = (await listRequests()).length;
    await page.getByRole('searchbox', { name: 'Search captures' }).pressSequentially('  venue ', { delay: 20 });
    await expect.poll(() => rows(page).allInnerTexts()).toEqual([expect.stringContaining('Book the venue')]);
    expect((await listRequests()).length).toBe(before + 1);
    await page.getByRole('searchbox', { name: 'Search captures' }).fill('no such thing');
    await page.getByText('No matches. Try a different search or filter.').waitFor();
    await page.getByRole('button', { name: 'Clear search' }).click();
    await expect.poll(() => rows(page).count()).toBe(50);

    // An outage is an error with a retry, not an empty history.
    await e2e.admin.addFault({ method: 'GET', path: '/api/tasks', status: 503, times: 1 });
    await page.getByRole('button', { name: 'Go back' }).click();
    await page.getByRole('region', { name: 'Voice capture' }).waitFor();
    await page.getByRole('button', { name: 'History', exact: true }).click();
    const outage = page.getByRole('alert').filter({ hasText: 'Could not load your tasks.' });
    await outage.waitFor();
    expect(await page.getByText('No tasks yet').count()).toBe(0);
    await outage.getByRole('button', { name: 'Retry' }).click();
    await expect.poll(() => rows(page).count()).toBe(50);
  });

  it('shows the readable rows of a malformed page and says how many it left out', async () => {
    const page = await openHistory('bo.chen@example.com');
    await rows(page).first().waitFor();
    await e2e.admin.addFault({
      method: 'GET',
      path: '/api/tasks',
      status: 200,
      body: { success: true, data: [{ id: 'ok', title: 'Readable' }, 42, { title: 'no id' }], nextCursor: null },
      times: 1,
    });
    await page.getByRole('button', { name: 'Browser' }).click();
    await expect.poll(() => rows(page).allInnerTexts()).toEqual([expect.stringContaining('Readable')]);
    expect(await page.getByRole('note').innerText()).toBe('2 entries could not be read and are not shown.');
  });

  it('shows a row with a 50 MB description cut to a readable length, with the cut said, in a list that still works', async () => {
    const page = await openHistory('cy.dane@example.com');
    await rows(page).first().waitFor();
    const description = 'Agenda item, '.repeat(50_000_000 / 13);
    // Put straight into the stand-in: its admin requests take far less than this.
    e2e.backend.state.tasks.add({
      id: 'huge-agenda',
      userId: e2e.backend.state.users.byEmail('cy.dane@example.com')!.id,
      title: 'The long agenda',
      description,
      notes: null,
      integrationType: 'ASANA',
      integrationTaskUrl: null,
      externalUrl: null,
      projectName: null,
      dueDate: null,
      source: 'extension',
      createdAt: new Date().toISOString(),
      status: 'success',
      fields: {},
    });
    await page.getByRole('button', { name: 'Browser' }).click();
    const agenda = rowTitled(page, 'The long agenda');
    await agenda.waitFor();
    const shown = await agenda.innerText();
    expect(shown).toContain(`[cut: ${description.length.toLocaleString('en-US')} characters in all]`);
    expect(shown.length).toBeLessThan(2_000 + 500);

    // The list still answers: back to every surface, the first page comes back.
    await page.getByRole('button', { name: 'All' }).click();
    await expect.poll(() => rows(page).count()).toBe(50);
  });
});
