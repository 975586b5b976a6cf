import type { Page } from 'playwright-core';
import { describe, expect, it } from 'vitest';
import { useClientHarness, type AppPage } from './harness/index.js';

const e2e = useClientHarness();

const CREATE = '/api/tasks/create-integration';
const DUPLICATE_WARNING =
  'Could not confirm whether the task was created. Check your tool before retrying so you do not create a duplicate.';

let accounts = 0;

/** A new user with Jira connected, and the review probe holding `parse` for them. */
async function openReview(parse: Record<string, unknown>, query: Record<string, string> = {}) {
  accounts += 1;
  const email = `review.user${accounts}@example.com`;
  const { token, refreshToken } = await e2e.admin.seedUser({ email, password: 'review-password-1' });
  await e2e.admin.seedIntegration({
    email,
    type: 'jira',
    savedResources: [{ externalResourceId: 'OPS', name: 'Operations' }],
  });
  const app = await e2e.openApp({ session: JSON.stringify({ accessToken: token, refreshToken }) });
  const search = new URLSearchParams({ parse: JSON.stringify(parse), ...query });
  await app.page.goto(`${e2e.appUrl}e2e/browser/reviewPage/index.html?${search}`);
  return { ...app, email };
}

function createdTasks(email: string) {
  const user = e2e.backend.state.users.byEmail(email)!;
  return e2e.backend.state.tasks.list(user.id, { limit: 100, sort: 'desc' })!.tasks;
}

const createRequests = async () =>
  (await e2e.admin.requests()).filter(
    (request: { method: string; path: string }) => request.method === 'POST' && request.path === CREATE,
  ).length;

const notifications = (app: AppPage) => app.calls.filter((call) => call.cmd === 'plugin:notification|notify');
const review = (page: Page) => page.getByRole('dialog', { name: 'Review Task' });
const settle = (page: Page) => page.waitForTimeout(300);

describe('reviewing and sending a task in the client', () => {
  it('edits the parse in the review, sends it once with every field, and reports it', async () => {
    const app = await openReview(
      {
        title: 'Rotate the on-call schedule',
        description: 'For the next quarter',
        dueDate: '2026-07-01T09:00:00Z',
        priority: 'high',
        issueType: 'bug',
        status: 'To Do',
        subtasks: ['Ask the team', { title: 'Publish it' }, 'Tell support', 'Update the wiki'],
      },
      { transcript: 'rotate the on-call schedule for the next quarter' },
    );
    const { page } = app;
    const dialog = review(page);
    await dialog.waitFor();
    expect(
      await dialog.getByRole('textbox', { name: 'Title' }).evaluate((input) => input === document.activeElement),
    ).toBe(true);
    expect(await dialog.getByText('Sent as a checklist in the issue description.').count()).toBe(1);
    expect(await dialog.getByText('+1 more').count()).toBe(1);
    await page.waitForTimeout(400);
    await e2e.screenshot(page, 'review-dialog');

    // Escape and a click beside the panel leave it open.
    await page.keyboard.press('Escape');
    await page.mouse.click(5, 5);
    expect(await dialog.isVisible()).toBe(true);

    await dialog.getByRole('textbox', { name: 'Title' }).fill('Rotate the on-call schedule for Q3');
    await dialog.getByLabel('Issue Type:').selectOption('task');
    await dialog.getByLabel('Due:').fill('2026-07-02');
    await dialog.getByRole('button', { name: 'Create in Jira' }).click();

    const toast = page.getByRole('status').filter({ hasText: 'Task created in Jira!' });
    await toast.waitFor();
    const link = toast.getByRole('link', { name: 'Open in Jira ↗' });
    expect(await link.getAttribute('href')).toMatch(/^https:\/\/quorvane-local\.atlassian\.net\/browse\/OPS-\d+$/);
    expect(await dialog.count()).toBe(0);
    await expect
      .poll(() => notifications(app).map((call) => call.args.options))
      .toEqual([{ title: 'Task created in Jira', body: 'Rotate the on-call schedule for Q3' }]);

    const [task] = createdTasks(app.email);
    expect(createdTasks(app.email)).toHaveLength(1);
    expect(task!.fields).toEqual({
      integrationType: 'JIRA',
      containerId: 'OPS',
      title: 'Rotate the on-call schedule for Q3',
      description: 'For the next quarter',
      dueDate: '2026-07-02',
      priority: 'high',
      issueType: 'task',
      status: 'To Do',
      subtasks: ['Ask the team', 'Publish it', 'Tell support', 'Update the wiki'],
    });
    expect(task!.source).toBe('desktop-win');
  });

  it('in turbo mode sends a parse with a title once, without review', async () => {
    const app = await openReview({ title: 'Water the plants', priority: 'low' }, { turbo: '1' });
    await app.page.getByRole('status').filter({ hasText: 'Task created in Jira!' }).waitFor();
    await settle(app.page);
    expect(await review(app.page).count()).toBe(0);
    expect(createdTasks(app.email).map((task) => task.title)).toEqual(['Water the plants']);
  });

  it('in turbo mode opens the review with the failure when the send fails, and sends nothing on its own', async () => {
    await e2e.admin.addFault({ method: 'POST', path: CREATE, status: 502, times: 1 });
    const app = await openReview({ title: 'Renew the domain' }, { turbo: '1' });
    const dialog = review(app.page);
    // A gateway failure may hide a created task: the user is told to check before sending again.
    await dialog.getByRole('alert').filter({ hasText: DUPLICATE_WARNING }).waitFor();
    await settle(app.page);
    expect(createdTasks(app.email)).toHaveLength(0);

    // The user can send it from there.
    await dialog.getByRole('button', { name: 'Create in Jira' }).click();
    await app.page.getByRole('status').filter({ hasText: 'Task created in Jira!' }).waitFor();
    expect(createdTasks(app.email)).toHaveLength(1);
  });

  it('warns about a possible duplicate when the answer is lost, and never sends it again by itself', async () => {
    const before = await createRequests();
    await e2e.admin.addFault({ method: 'POST', path: CREATE, drop: true, afterRoute: true, times: 1 });
    const app = await openReview({ title: 'Order more coffee' }, { turbo: '1' });
    await review(app.page).getByRole('alert').filter({ hasText: DUPLICATE_WARNING }).waitFor();
    await app.page.waitForTimeout(1000);
    expect(await createRequests()).toBe(before + 1);
    // The backend did create it: that is why the user is told to check first.
    expect(createdTasks(app.email).map((task) => task.title)).toEqual(['Order more coffee']);
  });

  it('opens the review for a parse without a title in turbo mode, and refuses to send a blank title', async () => {
    const app = await openReview({ title: '   ', description: 'Something about the car' }, { turbo: '1' });
    const dialog = review(app.page);
    await dialog.getByText('Title is required so the task can be created.').waitFor();
    expect(await dialog.getByRole('button', { name: 'Create in Jira' }).isDisabled()).toBe(true);
    await settle(app.page);
    expect(createdTasks(app.email)).toHaveLength(0);
  });
});
