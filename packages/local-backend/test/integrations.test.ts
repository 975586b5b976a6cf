import { describe, expect, it } from 'vitest';
import {
  IntegrationContainersResponseSchema,
  IntegrationOAuthInitResponseSchema,
  IntegrationVerifyResponseSchema,
  IntegrationsStatusResponseSchema,
  ReplaceResourcesResponseSchema,
} from '@quorvane/api-contracts';
import { completeAuthorisation } from '../src/index.js';
import { uniqueEmail, useBackend } from './support.js';

const t = useBackend();

async function signIn(label: string) {
  const email = uniqueEmail(label);
  return { email, ...(await t.admin.seedUser({ email, password: 'pw' })) };
}

async function status(token: string) {
  return IntegrationsStatusResponseSchema.parse((await t.api.get('/api/integrations/status', { token })).body).data;
}

async function row(token: string, type: string) {
  return (await status(token)).integrations.find((candidate) => candidate.type === type)!;
}

/** Connects a tool the way the desktop client's browser flow does; answers the callback's answer. */
async function connect(token: string, key: string, choice: 'approve' | 'deny' = 'approve') {
  const start = await t.api.get(`/auth/${key}?source=desktop_deeplink`, { token });
  expect(start.status).toBe(200);
  return completeAuthorisation(start.body.data.authUrl, choice, { email: 'me@tool.example', name: 'Acme' });
}

describe('integration status', () => {
  it('lists every tool, disconnected, with Monday gated', async () => {
    const { token } = await signIn('fresh');
    const payload = await status(token);
    expect(payload.primaryIntegrationType).toBeNull();
    expect(payload.effectivePrimaryIntegrationType).toBeNull();
    expect(payload.integrations.map((tool) => tool.type)).toEqual([
      'ASANA',
      'NOTION',
      'LINEAR',
      'TODOIST',
      'CLICKUP',
      'TRELLO',
      'JIRA',
      'MONDAY',
      'WRIKE',
    ]);
    expect(payload.integrations.every((tool) => !tool.connected)).toBe(true);
    expect(payload.integrations.find((tool) => tool.type === 'MONDAY')).toMatchObject({
      gated: true,
      gateLabel: 'Coming Soon',
    });
    // Rows carry no `id` unless a test asks for them; ids then differ per row and name no tool.
    const rowIds = async () =>
      (await t.api.get('/api/integrations/status', { token })).body.data.integrations.map(
        (row: { id?: string }) => row.id,
      );
    expect((await rowIds()).every((id: string | undefined) => id === undefined)).toBe(true);
    await t.admin.setStatusRowIds(true);
    try {
      const ids = await rowIds();
      expect(new Set(ids).size).toBe(9);
      expect(ids.every((id: unknown) => typeof id === 'string' && !id.endsWith('_placeholder'))).toBe(true);
    } finally {
      await t.admin.setStatusRowIds(false);
    }
  });
});

describe('connecting a task tool', () => {
  it('hands out the tool address and ends the browser flow at the app deep link', async () => {
    const { token } = await signIn('asana');
    const start = await t.api.get('/auth/asana?source=desktop_deeplink', { token });
    expect(IntegrationOAuthInitResponseSchema.parse(start.body).data?.authUrl).toEqual(expect.any(String));
    expect(start.body.data.authUrl.startsWith('https://app.asana.com/')).toBe(true);
    const callback = await connect(token, 'asana');
    expect(callback.status).toBe(302);
    expect(callback.location).toBe('quorvane://oauth/asana/done?status=ok');
    expect(await row(token, 'ASANA')).toMatchObject({
      connected: true,
      userEmail: 'me@tool.example',
      workspaceName: 'Acme workspace',
      isEffectivePrimaryIntegration: true,
      isPrimaryIntegration: false,
    });
  });

  it('ends a denied authorisation at the deep link with status error', async () => {
    const { token } = await signIn('deny');
    const callback = await connect(token, 'linear', 'deny');
    expect(callback.location).toBe(
      `quorvane://oauth/linear/done?status=error&error=${encodeURIComponent('Linear authorisation was denied.')}`,
    );
    expect((await row(token, 'LINEAR')).connected).toBe(false);
  });

  it('ends the Trello window flow at the client callback page instead of a deep link', async () => {
    const { token } = await signIn('trello');
    const start = await t.api.get('/auth/trello?source=desktop', { token });
    expect(start.body.data.authUrl.startsWith('https://trello.com/')).toBe(true);
    const callback = await completeAuthorisation(start.body.data.authUrl, 'approve');
    expect(callback.status).toBe(302);
    expect(callback.location).toBe('app://localhost/auth/trello-callback.html');
    expect((await row(token, 'TRELLO')).connected).toBe(true);
  });

  it('hands out Linear through the backend host, whose page is its own local page', async () => {
    const { token } = await signIn('linear');
    const start = await t.api.get('/auth/linear?source=desktop_deeplink', { token });
    const authUrl = new URL(start.body.data.authUrl);
    expect(authUrl.origin).toBe(t.backend.url);
    expect(authUrl.pathname).toBe('/oauth/linear/authorize');
    const page = await fetch(authUrl);
    expect(page.status).toBe(200);
    expect(await page.text()).toContain('Connect Linear to Quorvane');
    const callback = await completeAuthorisation(authUrl.toString(), 'approve');
    expect(callback.location).toBe('quorvane://oauth/linear/done?status=ok');
    expect((await row(token, 'LINEAR')).connected).toBe(true);
  });

  it('the lapse switch withdraws a connected tool: the row says connected until the test finds out', async () => {
    const { email, token } = await signIn('lapse');
    await expect(t.admin.lapseIntegration(email, 'ASANA')).rejects.toThrow(/409/);
    await t.admin.seedIntegration({ email, type: 'ASANA' });
    await t.admin.lapseIntegration(email, 'ASANA');
    expect((await row(token, 'ASANA')).connected).toBe(true);
    const test = await t.api.post('/api/integrations/asana/verify', { token });
    expect(test.body).toMatchObject({ connected: false, disconnectedReason: 'INTEGRATION_DISCONNECTED' });
    expect((await row(token, 'ASANA')).connected).toBe(false);
  });

  it('refuses to start a gated tool or to start without a session', async () => {
    const { token } = await signIn('gated');
    const monday = await t.api.get('/auth/monday?source=desktop_deeplink', { token });
    expect(monday.status).toBe(403);
    expect(monday.body.error.code).toBe('INTEGRATION_GATED');
    expect((await t.api.get('/auth/asana?source=desktop_deeplink')).status).toBe(401);
  });
});

describe('connection test and disconnect', () => {
  it('verifies a live connection and finds out a withdrawn one', async () => {
    const { email, token } = await signIn('verify');
    const never = await t.api.post('/api/integrations/notion/verify', { token });
    expect(IntegrationVerifyResponseSchema.parse(never.body)).toMatchObject({ connected: false });

    await t.admin.seedIntegration({
      email,
      type: 'notion',
      workspaceName: 'Docs HQ',
      userEmail: 'n@example.com',
    });
    const live = await t.api.post('/api/integrations/NOTION/verify', { token });
    expect(live.body).toMatchObject({
      connected: true,
      workspaceName: 'Docs HQ',
      userEmail: 'n@example.com',
    });

    await t.admin.seedIntegration({ email, type: 'notion', revoked: true });
    expect((await row(token, 'NOTION')).connected).toBe(true);
    const gone = await t.api.post('/api/integrations/notion/verify', { token });
    expect(gone.body).toMatchObject({ connected: false, disconnectedReason: 'INTEGRATION_DISCONNECTED' });
    expect((await row(token, 'NOTION')).connected).toBe(false);
  });

  it('disconnects a tool and forgets its saved destinations', async () => {
    const { email, token } = await signIn('disconnect');
    await t.admin.seedIntegration({
      email,
      type: 'todoist',
      savedResources: [{ externalResourceId: '2202', name: 'Work' }],
    });
    expect((await row(token, 'TODOIST')).savedResources).toHaveLength(1);
    expect((await t.api.post('/api/integrations/todoist/disconnect', { token })).body.success).toBe(true);
    expect(await row(token, 'TODOIST')).toMatchObject({ connected: false, savedResources: [] });
  });
});

describe('primary tool', () => {
  it('keeps the chosen tool and falls back to a connected one while it is not connected', async () => {
    const { email, token } = await signIn('primary');
    await t.admin.seedIntegration({ email, type: 'clickup' });
    const choose = await t.api.put('/api/preferences/primary-integration', {
      token,
      json: { integrationType: 'WRIKE' },
    });
    expect(choose.body.data).toEqual({
      primaryIntegrationType: 'WRIKE',
      effectivePrimaryIntegrationType: 'CLICKUP',
    });
    const payload = await status(token);
    expect(payload.primaryIntegrationType).toBe('WRIKE');
    expect(payload.integrations.find((tool) => tool.type === 'WRIKE')).toMatchObject({
      isPrimaryIntegration: true,
      isEffectivePrimaryIntegration: false,
    });
    expect(payload.integrations.find((tool) => tool.type === 'CLICKUP')?.isEffectivePrimaryIntegration).toBe(true);

    await t.admin.seedIntegration({ email, type: 'wrike' });
    expect((await status(token)).effectivePrimaryIntegrationType).toBe('WRIKE');
    const cleared = await t.api.put('/api/preferences/primary-integration', {
      token,
      json: { integrationType: null },
    });
    expect(cleared.body.data.primaryIntegrationType).toBeNull();
  });
});

describe('saved destinations and containers', () => {
  it('replaces the saved destinations in order, and an empty list clears them', async () => {
    const { email, token } = await signIn('resources');
    await t.admin.seedIntegration({ email, type: 'clickup' });
    const resources = [
      { externalResourceId: '902', name: 'Bugs', resourceType: 'lists' },
      { externalResourceId: 'gone', name: 'Archived', workspaceId: 'w1', workspaceName: 'Team' },
    ];
    const saved = await t.api.put('/api/preferences/integrations/clickup/resources', {
      token,
      json: { resources },
    });
    const list = ReplaceResourcesResponseSchema.parse(saved.body).data.savedResources;
    expect(list.map((resource) => resource.externalResourceId)).toEqual(['902', 'gone']);
    expect(saved.body.data.savedResources).toMatchObject([
      { integrationType: 'CLICKUP', resourceType: 'lists', sortOrder: 0, isAvailable: true },
      { resourceType: 'lists', workspaceName: 'Team', sortOrder: 1, isAvailable: false },
    ]);
    expect((await row(token, 'CLICKUP')).savedResources).toHaveLength(2);

    const emptied = await t.api.put('/api/preferences/integrations/clickup/resources', {
      token,
      json: { resources: [] },
    });
    expect(emptied.body.data.savedResources).toEqual([]);
  });

  it('lists each tool in its own shape, narrowed by the search text', async () => {
    const { email, token } = await signIn('containers');
    await t.admin.seedIntegration({ email, type: 'asana' });
    await t.admin.seedIntegration({ email, type: 'notion' });
    const asana = await t.api.get('/api/asana/containers', { token });
    IntegrationContainersResponseSchema.parse(asana.body);
    expect(asana.body.data.containers[0]).toEqual({ gid: '1201', name: 'Marketing Launch' });
    const notion = await t.api.get('/api/notion/containers?search=IDEAS', { token });
    expect(notion.body.data.containers).toEqual([{ databaseId: 'db-ideas', title: 'Ideas Backlog' }]);
    const none = await t.api.get('/api/asana/containers?search=zzz', { token });
    expect(none.body.data.containers).toEqual([]);
  });

  it.each([
    ['not connected', false, 'INTEGRATION_NOT_CONNECTED'],
    ['withdrawn at the tool', true, 'INTEGRATION_DISCONNECTED'],
  ])('answers 409 when the tool is %s', async (_case, revoked, code) => {
    const { email, token } = await signIn('conflict');
    if (revoked) await t.admin.seedIntegration({ email, type: 'jira', revoked: true });
    const containers = await t.api.get('/api/jira/containers', { token });
    expect(containers.status).toBe(409);
    expect(containers.body.error).toMatchObject({ code, integrationType: 'JIRA' });
    const save = await t.api.put('/api/preferences/integrations/jira/resources', {
      token,
      json: { resources: [] },
    });
    expect(save.status).toBe(409);
  });
});
