import { describe, expect, it } from 'vitest';
import {
  CreateIntegrationTaskResponseSchema,
  TasksFacetsResponseSchema,
  TasksListResponseSchema,
} from '@quorvane/api-contracts';
import { uniqueEmail, useBackend } from './support.js';

const t = useBackend();

async function connectedUser(label: string, type = 'jira') {
  const email = uniqueEmail(label);
  const { token } = await t.admin.seedUser({ email, password: 'pw' });
  await t.admin.seedIntegration({ email, type });
  return { email, token };
}

describe('task creation', () => {
  it('creates the task in the tool, keeps the tool fields, and answers its link', async () => {
    const { email, token } = await connectedUser('create');
    const created = await t.api.post('/api/tasks/create-integration', {
      token,
      json: {
        integrationType: 'jira',
        containerId: 'OPS',
        title: 'Rotate the on-call schedule',
        priority: 'high',
        issueType: 'Task',
        subtasks: ['Ask the team', 'Publish'],
      },
    });
    expect(created.status).toBe(201);
    expect(CreateIntegrationTaskResponseSchema.parse(created.body).data?.url).toEqual(expect.any(String));
    expect(created.body.data).toMatchObject({
      url: expect.stringMatching(/^https:\/\/quorvane-local\.atlassian\.net\/browse\/OPS-\d+$/),
      integrationType: 'JIRA',
      projectName: 'Operations',
      source: 'desktop-win',
    });
    // What the tool would receive: every member the client sent.
    const user = t.backend.state.users.byEmail(email)!;
    const [task] = t.backend.state.tasks.list(user.id, { limit: 1, sort: 'desc' })!.tasks;
    expect(task!.fields).toMatchObject({
      priority: 'high',
      issueType: 'Task',
      subtasks: ['Ask the team', 'Publish'],
    });
  });

  it('uses the first saved destination when the request names none', async () => {
    const email = uniqueEmail('default');
    const { token } = await t.admin.seedUser({ email, password: 'pw' });
    await t.admin.seedIntegration({
      email,
      type: 'trello',
      savedResources: [{ externalResourceId: 'list-doing', name: 'Doing' }],
    });
    const created = await t.api.post('/api/tasks/create-integration', {
      token,
      json: { integrationType: 'TRELLO', title: 'Card' },
    });
    expect(created.body.data.projectName).toBe('Doing');
  });

  it.each([
    ['an unknown destination', { containerId: 'nope' }, 404, 'CONTAINER_NOT_FOUND'],
    [
      'a tool that is not connected',
      { integrationType: 'asana', containerId: '1201' },
      409,
      'INTEGRATION_NOT_CONNECTED',
    ],
  ])('refuses %s', async (_case, overrides, status, code) => {
    const { token } = await connectedUser('refuse');
    const valid = { integrationType: 'jira', containerId: 'QV', title: 'X' };
    const answer = await t.api.post('/api/tasks/create-integration', {
      token,
      json: { ...valid, ...overrides },
    });
    expect(answer.status).toBe(status);
    expect(answer.body.error.code).toBe(code);
  });

  it('answers 409 with the tool when its authorisation was withdrawn', async () => {
    const { email, token } = await connectedUser('revoked', 'asana');
    await t.admin.seedIntegration({ email, type: 'asana', revoked: true });
    const answer = await t.api.post('/api/tasks/create-integration', {
      token,
      json: { integrationType: 'asana', containerId: '1201', title: 'X' },
    });
    expect(answer.status).toBe(409);
    expect(answer.body.error).toMatchObject({ code: 'INTEGRATION_DISCONNECTED', integrationType: 'ASANA' });
  });
});

describe('task history', () => {
  it('pages newest first, searches, filters by surface and counts facets', async () => {
    const email = uniqueEmail('history');
    const { token } = await t.admin.seedUser({ email, password: 'pw' });
    const day = (n: number) => `2026-02-${String(n).padStart(2, '0')}T10:00:00.000Z`;
    await t.admin.seedTasks(email, [
      { title: 'Book flights', source: 'mobile-ios', integrationType: 'todoist', createdAt: day(1) },
      { title: 'Draft the launch post', source: 'desktop-win', integrationType: 'notion', createdAt: day(2) },
      {
        title: 'Book a room',
        source: 'desktop-win',
        integrationType: 'todoist',
        createdAt: day(3),
        status: 'failed',
      },
    ]);
    const first = await t.api.get('/api/tasks?limit=2', { token });
    const page = TasksListResponseSchema.parse(first.body);
    expect(page.data.map((task) => task.title)).toEqual(['Book a room', 'Draft the launch post']);
    expect(first.body.data[0].status).toBe('failed');
    const second = await t.api.get(`/api/tasks?limit=2&cursor=${page.nextCursor}`, { token });
    expect(second.body.data.map((task: { title: string }) => task.title)).toEqual(['Book flights']);
    expect(second.body.nextCursor).toBeNull();

    const search = await t.api.get('/api/tasks?limit=50&q=book&source=desktop-win', { token });
    expect(search.body.data.map((task: { title: string }) => task.title)).toEqual(['Book a room']);
    const oldest = await t.api.get(`/api/tasks?sort=asc&since=${encodeURIComponent(day(2))}`, { token });
    expect(oldest.body.data.map((task: { title: string }) => task.title)).toEqual([
      'Draft the launch post',
      'Book a room',
    ]);

    const facets = await t.api.get('/api/tasks/facets', { token });
    const data = TasksFacetsResponseSchema.parse(facets.body.data);
    expect(data.sources).toEqual(
      expect.arrayContaining([
        { value: 'desktop-win', count: 2 },
        { value: 'mobile-ios', count: 1 },
      ]),
    );
    expect(data.integrationTypes).toEqual(
      expect.arrayContaining([
        { value: 'TODOIST', count: 2 },
        { value: 'NOTION', count: 1 },
      ]),
    );
  });

  it('keeps users apart and refuses a cursor it did not issue', async () => {
    const { token } = await t.admin.seedUser({ email: uniqueEmail('empty'), password: 'pw' });
    expect((await t.api.get('/api/tasks', { token })).body).toEqual({
      success: true,
      data: [],
      nextCursor: null,
    });
    expect((await t.api.get('/api/tasks/facets', { token })).body.data).toEqual({
      sources: [],
      integrationTypes: [],
    });
    expect((await t.api.get('/api/tasks?cursor=bogus', { token })).status).toBe(400);
  });
});
