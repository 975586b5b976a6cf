import { beforeAll, describe, expect, it } from 'vitest';
import { uniqueEmail, useBackend } from './support.js';

const t = useBackend();
let token = '';
beforeAll(async () => {
  ({ token } = await t.admin.seedUser({ email: uniqueEmail('contracts'), password: 'pw' }));
});

const anyMessage = expect.any(String);

interface Case {
  method: string;
  path: string;
  body: unknown;
  message: unknown;
  /** The path of the first problem, when the case pins it. */
  field?: string;
}

// Every request shape the client sends, broken one way: the contract's own message comes back.
const INVALID: Case[] = [
  { method: 'POST', path: '/auth/register', body: {}, message: 'Email is required', field: 'email' },
  {
    method: 'POST',
    path: '/auth/register',
    body: { email: `${'a'.repeat(249)}@x.io `, password: 'pw' },
    message: 'Email is too long',
  },
  {
    method: 'POST',
    path: '/auth/register',
    body: { email: '   ', password: 'pw' },
    message: 'Provide a valid email address',
  },
  {
    method: 'POST',
    path: '/auth/register',
    body: { email: 5, password: 'pw' },
    message: 'Email must be a string',
  },
  {
    method: 'POST',
    path: '/auth/login',
    body: { email: 'a@b.co' },
    message: 'Password is required',
    field: 'password',
  },
  {
    method: 'POST',
    path: '/auth/login',
    body: { email: 'a@b.co', password: 5 },
    message: 'Password must be a string',
  },
  {
    method: 'POST',
    path: '/auth/refresh',
    body: {},
    message: 'Refresh token is required',
    field: 'refreshToken',
  },
  {
    method: 'POST',
    path: '/auth/check-auth',
    body: { key: '' },
    message: 'Auth key is required',
    field: 'key',
  },
  {
    method: 'POST',
    path: '/auth/request-password-reset',
    body: { email: 'x@nodot' },
    message: 'Provide a valid email address',
  },
  {
    method: 'POST',
    path: '/auth/request-password-reset',
    body: { email: 'x@y.io', source: 'fax' },
    message: anyMessage,
    field: 'source',
  },
  {
    method: 'POST',
    path: '/auth/reset-password',
    body: { password: 'pw' },
    message: 'Token is required',
    field: 'token',
  },
  {
    method: 'GET',
    path: '/auth/verify-email',
    body: undefined,
    message: 'Token is required',
    field: 'token',
  },
  { method: 'POST', path: '/auth/resend-verification', body: {}, message: 'Email is required' },
  {
    method: 'GET',
    path: '/auth/google?source=carrier-pigeon',
    body: undefined,
    message: anyMessage,
    field: 'source',
  },
  {
    method: 'GET',
    path: '/auth/microsoft?source=fax',
    body: undefined,
    message: anyMessage,
    field: 'source',
  },
  {
    method: 'GET',
    path: '/auth/basecamp',
    body: undefined,
    message: 'Integration type is required and must be enabled',
    field: 'type',
  },
  { method: 'GET', path: '/auth/asana?source=fax', body: undefined, message: anyMessage, field: 'source' },
  {
    method: 'PUT',
    path: '/api/account/profile',
    body: { turboMode: 'yes' },
    message: anyMessage,
    field: 'turboMode',
  },
  { method: 'PUT', path: '/api/account/profile', body: { nickname: 'x' }, message: anyMessage },
  {
    method: 'POST',
    path: '/api/integrations/basecamp/verify',
    body: undefined,
    message: 'Integration type is required and must be enabled',
  },
  {
    method: 'POST',
    path: '/api/integrations/zzz/disconnect',
    body: undefined,
    message: 'Integration type is required and must be enabled',
  },
  {
    method: 'PUT',
    path: '/api/preferences/primary-integration',
    body: {},
    message: 'Integration type is required',
    field: 'integrationType',
  },
  {
    method: 'PUT',
    path: '/api/preferences/primary-integration',
    body: { integrationType: 7 },
    message: 'Integration type must be a string',
  },
  {
    method: 'PUT',
    path: '/api/preferences/integrations/asana/resources',
    body: {},
    message: anyMessage,
    field: 'resources',
  },
  {
    method: 'PUT',
    path: '/api/preferences/integrations/asana/resources',
    body: { resources: [{ externalResourceId: '', name: 'x' }] },
    message: 'Resource ID is required',
    field: 'resources.0.externalResourceId',
  },
  {
    method: 'PUT',
    path: '/api/preferences/integrations/asana/resources',
    body: { resources: [{ externalResourceId: '1', name: '' }] },
    message: 'Resource name is required',
  },
  {
    method: 'GET',
    path: '/api/nope/containers',
    body: undefined,
    message: 'Integration type is required and must be enabled',
  },
  {
    method: 'POST',
    path: '/api/tasks/create-integration',
    body: { integrationType: 'asana', title: '' },
    message: 'Task title is required',
    field: 'title',
  },
  {
    method: 'POST',
    path: '/api/tasks/create-integration',
    body: { title: 'x' },
    message: 'Integration type is required',
    field: 'integrationType',
  },
  {
    method: 'POST',
    path: '/api/tasks/create-integration',
    body: { integrationType: 'asana', title: 'x', subtasks: [''] },
    message: 'Subtask title is required',
    field: 'subtasks.0',
  },
  {
    method: 'POST',
    path: '/api/tasks/create-integration',
    body: { integrationType: 'asana', title: 'x', dueDate: 5 },
    message: anyMessage,
    field: 'dueDate',
  },
  { method: 'GET', path: '/api/tasks?limit=0', body: undefined, message: anyMessage, field: 'limit' },
  { method: 'GET', path: '/api/tasks?limit=101', body: undefined, message: anyMessage, field: 'limit' },
  { method: 'GET', path: '/api/tasks?source=fax', body: undefined, message: anyMessage, field: 'source' },
  { method: 'GET', path: '/api/tasks?sort=sideways', body: undefined, message: anyMessage, field: 'sort' },
];

describe('contract validation', () => {
  it.each(INVALID)('$method $path → 400 $message', async ({ method, path, body, message, field }) => {
    const answer = await t.api.call(method, path, { token, ...(body === undefined ? {} : { json: body }) });
    expect(answer.status).toBe(400);
    expect(answer.body).toMatchObject({ success: false, error: { code: 'VALIDATION_ERROR', message } });
    if (field) expect(answer.body.error.issues[0].path).toBe(field);
  });

  it('accepts what the contracts normalise: a lower-case tool key, a limit of 100, a mixed-case address', async () => {
    expect((await t.api.get('/api/tasks?limit=100', { token })).status).toBe(200);
    expect((await t.api.post('/api/integrations/  Asana /verify', { token })).status).toBe(200);
    const reset = await t.api.post('/auth/request-password-reset', {
      json: { email: '  Mixed@Example.COM ' },
    });
    expect(reset.status).toBe(200);
  });
});
