import { describe, expect, it } from 'vitest';
import {
  CreateIntegrationTaskSchema,
  LogoutSchema,
  PrimaryIntegrationSchema,
  RefreshSchema,
  ReplaceResourcesSchema,
  TasksListQuerySchema,
  UpdateProfileSchema,
  UserSchema,
} from './index.js';

const wireUser = {
  id: 'u1',
  email: 'ada@example.com',
  name: null,
  picture: 'https://cdn.example.com/ada.png',
  isAdmin: false,
  turboMode: true,
  hasPassword: true,
  createdAt: '2025-01-01T00:00:00.000Z',
};

describe('TasksListQuerySchema', () => {
  it('fills in limit 50 and sort desc', () => {
    expect(TasksListQuerySchema.parse({})).toEqual({ limit: 50, sort: 'desc' });
  });

  it.each([
    ['100', true],
    ['1', true],
    ['0', false],
    ['101', false],
    ['2.5', false],
    ['many', false],
  ])('limit %j passes: %s', (limit, passes) => {
    const result = TasksListQuerySchema.safeParse({ limit });
    expect(result.success).toBe(passes);
    if (result.success) expect(result.data.limit).toBe(Number(limit));
  });

  it('refuses a source that is not a task source', () => {
    expect(TasksListQuerySchema.safeParse({ source: 'portal' }).success).toBe(false);
  });
});

describe('request bodies', () => {
  it.each([
    ['UpdateProfileSchema with turboMode', UpdateProfileSchema, { turboMode: true }, true],
    ['UpdateProfileSchema with an extra member', UpdateProfileSchema, { turboMode: true, isAdmin: true }, false],
    ['RefreshSchema with a blank token', RefreshSchema, { refreshToken: '' }, false],
    ['PrimaryIntegrationSchema with null', PrimaryIntegrationSchema, { integrationType: null }, true],
    ['PrimaryIntegrationSchema without the member', PrimaryIntegrationSchema, {}, false],
    ['ReplaceResourcesSchema with an empty list', ReplaceResourcesSchema, { resources: [] }, true],
  ])('%s passes: %s', (_, schema, body, passes) => {
    expect(schema.safeParse(body).success).toBe(passes);
  });

  it.each([
    [{}, ''],
    [{ refreshToken: null }, ''],
    [{ refreshToken: 'r1' }, 'r1'],
  ])('LogoutSchema gives %j the refresh token %j', (body, token) => {
    expect(LogoutSchema.parse(body)).toEqual({ refreshToken: token });
  });

  it('gives resource messages by member', () => {
    const result = ReplaceResourcesSchema.safeParse({ resources: [{ externalResourceId: '', name: '' }] });
    expect(result.error?.issues.map((i) => [i.path.join('.'), i.message])).toEqual([
      ['resources.0.externalResourceId', 'Resource ID is required'],
      ['resources.0.name', 'Resource name is required'],
    ]);
  });
});

describe('CreateIntegrationTaskSchema', () => {
  it('defaults containerId to the empty text and keeps the tool-specific fields', () => {
    const body = CreateIntegrationTaskSchema.parse({
      integrationType: 'jira',
      title: 'Ship it',
      issueType: 'Bug',
      priority: 'high',
    });
    expect(body).toEqual({
      integrationType: 'JIRA',
      containerId: '',
      title: 'Ship it',
      issueType: 'Bug',
      priority: 'high',
    });
  });

  it.each([
    [{ integrationType: 'asana', title: '' }, 'title', 'Task title is required'],
    [{ integrationType: 'asana', title: 'x', subtasks: ['ok', ''] }, 'subtasks.1', 'Subtask title is required'],
  ])('refuses %j at %s', (body, path, message) => {
    const result = CreateIntegrationTaskSchema.safeParse(body);
    expect(result.error?.issues.map((i) => [i.path.join('.'), i.message])).toEqual([[path, message]]);
  });
});

describe('UserSchema', () => {
  it('keeps only the eight declared members', () => {
    const parsed = UserSchema.parse({ ...wireUser, userId: 'legacy', password: 'never' });
    expect(parsed).toEqual(wireUser);
  });

  it.each([
    ['isAdmin missing', { ...wireUser, isAdmin: undefined }, 'isAdmin'],
    ['name absent rather than null', { ...wireUser, name: undefined }, 'name'],
  ])('refuses a user with %s', (_, user, path) => {
    expect(UserSchema.safeParse(user).error?.issues.map((i) => i.path.join('.'))).toEqual([path]);
  });

  it.each([null, 'user', 42, [wireUser], { nested: { deeper: [[{}]] } }])('refuses %j without throwing', (value) => {
    expect(UserSchema.safeParse(value).success).toBe(false);
  });
});

describe('path constants', () => {
  it('all lie under /api/ or /auth/, with parameters marked by a colon', async () => {
    const contracts: Record<string, unknown> = await import('./index.js');
    const paths = Object.entries(contracts).filter(([name]) => name.endsWith('_PATH'));
    expect(paths.length).toBeGreaterThan(60);
    for (const [name, path] of paths) {
      expect(path, name).toMatch(/^\/(api|auth)(\/([a-z0-9-]+|:[a-zA-Z]+))+$/);
    }
  });
});
