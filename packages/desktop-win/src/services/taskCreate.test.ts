import { createShellDouble, type ShellDouble } from '@quorvane/shell-api/double';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { ApiError } from '../api/apiError';
import { installSessionStore, storedPair, type SessionStoreDouble } from '../lib/testing/sessionStore';
import {
  DUPLICATE_WARNING,
  INTEGRATION_EXPIRED,
  SESSION_NOT_RENEWED,
  buildCreateRequest,
  createIntegrationTask,
  notificationBody,
  notifyTaskCreated,
  sendFailure,
} from './taskCreate';
import { useScriptedBackend } from './testing/scriptedBackend';

describe('buildCreateRequest', () => {
  it('puts the tool and destination first, then every parse field unchanged and in order, subtasks last', () => {
    const parse = {
      title: 'Fix login',
      subtasks: ['Reproduce', { title: 'Patch' }, { title: '' }, { done: true }, 7],
      priority: 'high',
      tags: ['auth', 3],
      issueType: 'bug',
      dueDate: '2026-06-01T09:00:00Z',
    };
    const request = buildCreateRequest('jira', 'OPS', parse);
    expect(Object.keys(request)).toEqual([
      'integrationType',
      'containerId',
      'title',
      'priority',
      'tags',
      'issueType',
      'dueDate',
      'subtasks',
    ]);
    expect(request).toEqual({
      integrationType: 'jira',
      containerId: 'OPS',
      title: 'Fix login',
      priority: 'high',
      tags: ['auth', 3],
      issueType: 'bug',
      dueDate: '2026-06-01T09:00:00Z',
      subtasks: ['Reproduce', 'Patch', '', '', ''],
    });
  });

  it.each([
    ['no subtasks key when the parse has no list', { title: 'a', subtasks: 'Reproduce' }, undefined],
    ['an empty list when subtasks were switched off', { title: 'a', subtasks: [] }, []],
  ])('sends %s', (_, parse, expected) => {
    const request = buildCreateRequest('asana', 'p', parse);
    expect(request.subtasks).toEqual(expected);
    expect(Object.hasOwn(request, 'subtasks')).toBe(expected !== undefined);
  });

  it('lets parse fields of the same name replace the tool and destination, in place', () => {
    const request = buildCreateRequest('jira', 'OPS', { containerId: 'OTHER', title: 't', integrationType: 'JIRA' });
    expect(Object.entries(request)).toEqual([
      ['integrationType', 'JIRA'],
      ['containerId', 'OTHER'],
      ['title', 't'],
    ]);
  });

  it('keeps a field named __proto__ as a field', () => {
    const parse = JSON.parse('{"title":"t","__proto__":{"polluted":true}}') as Record<string, unknown>;
    const request = buildCreateRequest('jira', 'OPS', parse);
    expect(Object.getPrototypeOf(request)).toBe(Object.prototype);
    expect(JSON.parse(JSON.stringify(request))).toEqual(
      JSON.parse('{"integrationType":"jira","containerId":"OPS","title":"t","__proto__":{"polluted":true}}'),
    );
  });
});

describe('createIntegrationTask', () => {
  const backend = useScriptedBackend();
  let store: SessionStoreDouble;
  beforeEach(() => {
    store = installSessionStore(storedPair('access-1', 'refresh-1'));
  });
  afterEach(() => store.restore());

  it.each([
    ['from data', { success: true, data: { url: 'https://x.test/1' } }, 'https://x.test/1'],
    ['from the top level', { success: true, url: 'https://x.test/2' }, 'https://x.test/2'],
    ['none without url', { success: true, data: { id: '1' } }, null],
    ['none for an empty url', { success: true, data: { url: '' } }, null],
    ['none for a url that is no text', { success: true, data: { url: 42 } }, null],
  ])('reads the link %s', async (_, json, url) => {
    backend.answer('POST', '/api/tasks/create-integration', { status: 201, json });
    expect(await createIntegrationTask({ integrationType: 'jira', title: 't' })).toEqual({ url });
  });

  it('posts the body as JSON with the bearer token', async () => {
    backend.answer('POST', '/api/tasks/create-integration', { status: 201, json: { success: true } });
    await createIntegrationTask({ integrationType: 'jira', containerId: 'OPS', title: 't', priority: 'high' });
    const [request] = backend.requestsTo('POST', '/api/tasks/create-integration');
    expect(JSON.parse(request!.body)).toEqual({
      integrationType: 'jira',
      containerId: 'OPS',
      title: 't',
      priority: 'high',
    });
    expect(request!.headers.authorization).toBe('Bearer access-1');
  });

  it('ends a create that gets no answer with the duplicate warning, having sent it once', async () => {
    backend.answer('POST', '/api/tasks/create-integration', { hang: true });
    // Long enough for the request to arrive first on a loaded machine (at 100 ms it once had not).
    const failure = await createIntegrationTask({ title: 't' }, { timeoutMs: 2_000 }).catch((error: unknown) => error);
    expect(sendFailure(failure)).toEqual({ outcome: 'unknown', error: DUPLICATE_WARNING });
    backend.answer('POST', '/api/tasks/create-integration', { drop: true });
    const dropped = await createIntegrationTask({ title: 't' }).catch((error: unknown) => error);
    expect(sendFailure(dropped)).toEqual({ outcome: 'unknown', error: DUPLICATE_WARNING });
    expect(backend.requestsTo('POST', '/api/tasks/create-integration')).toHaveLength(2);
  });

  it('a create answered 401 whose renewal got no answer says nothing was created', async () => {
    backend.answer('POST', '/api/tasks/create-integration', { status: 401, json: { success: false } });
    backend.answer('POST', '/auth/refresh', { drop: true });
    const failure = await createIntegrationTask({ title: 't' }).catch((error: unknown) => error);
    expect(sendFailure(failure)).toEqual({ outcome: 'refused', error: SESSION_NOT_RENEWED });
    expect(backend.requestsTo('POST', '/api/tasks/create-integration')).toHaveLength(1);
  });
});

describe('sendFailure', () => {
  const answered = (status: number, data: unknown, headers: Record<string, string> = {}) =>
    new ApiError('failed', {
      method: 'POST',
      path: '/api/tasks/create-integration',
      response: { status, data, headers },
    });

  it.each([
    ['a 429 with retry-after', answered(429, {}, { 'retry-after': '12' }), 'Too many attempts. Try again in 12s.'],
    [
      'a lost tool',
      answered(409, { error: { code: 'INTEGRATION_DISCONNECTED', integrationType: 'JIRA' } }),
      INTEGRATION_EXPIRED,
    ],
    ['a 401', answered(401, {}), INTEGRATION_EXPIRED],
    ['a refused title', answered(400, { error: { message: 'Task title is required' } }), 'Task title is required'],
    ['a missing tool', new Error('Integration not found'), 'Integration not found'],
  ])('explains %s, and says nothing was created', (_, error, text) => {
    expect(sendFailure(error)).toEqual({ outcome: 'refused', error: text });
  });
});

describe('sendFailure for an answer that may hide a created task', () => {
  const failed = (fields: { status?: number; code?: string }) =>
    new ApiError('failed', {
      method: 'POST',
      path: '/api/tasks/create-integration',
      ...(fields.status ? { response: { status: fields.status, data: {}, headers: {} } } : {}),
      ...(fields.code ? { code: fields.code } : {}),
    });
  afterEach(() => vi.restoreAllMocks());

  it.each([
    ['a plain 500', failed({ status: 500 }), true],
    ['a gateway failure', failed({ status: 502 }), true],
    ['a gateway time-out', failed({ status: 504 }), true],
    ['no answer', failed({ code: 'ERR_NETWORK' }), true],
    ['a time-out', failed({ code: 'ECONNABORTED' }), true],
    ['a refusal', failed({ status: 400 }), false],
    ['a cancelled request', failed({ code: 'ERR_CANCELED' }), false],
  ])('%s, also while the browser says it is offline', (_, error, mayExist) => {
    for (const onLine of [true, false]) {
      vi.spyOn(navigator, 'onLine', 'get').mockReturnValue(onLine);
      expect(sendFailure(error).outcome).toBe(mayExist ? 'unknown' : 'refused');
      if (mayExist) expect(sendFailure(error).error).toBe(DUPLICATE_WARNING);
    }
  });
});

describe('the desktop notification', () => {
  let shell: ShellDouble;
  let uninstall: () => void;
  let errors: ReturnType<typeof vi.spyOn>;
  beforeEach(() => {
    shell = createShellDouble();
    uninstall = shell.install();
    errors = vi.spyOn(console, 'error').mockImplementation(() => undefined);
  });
  afterEach(() => {
    uninstall();
    vi.restoreAllMocks();
  });
  const sent = () =>
    shell.calls.filter((call) => call.cmd === 'plugin:notification|notify').map((call) => call.args.options);

  it('cuts the body to 80 code units', () => {
    expect(notificationBody('a'.repeat(80))).toBe('a'.repeat(80));
    expect(notificationBody('b'.repeat(81))).toBe(`${'b'.repeat(77)}...`);
    expect(notificationBody('b'.repeat(81))).toHaveLength(80);
  });

  it.each([
    ['granted already', true, null, 1],
    ['granted on request', false, 'granted', 1],
    ['refused on request', false, 'denied', 0],
    ['left undecided', false, 'default', 0],
  ])('is sent only when permitted: %s', async (_, granted, answer, count) => {
    shell.handle('plugin:notification|is_permission_granted', () => granted);
    shell.handle('plugin:notification|request_permission', () => answer);
    shell.handle('plugin:notification|notify', () => null);
    await notifyTaskCreated('Jira', 'Fix login');
    expect(sent()).toHaveLength(count);
    if (count) expect(sent()[0]).toEqual({ title: 'Task created in Jira', body: 'Fix login' });
  });

  it('logs a failure and lets it go', async () => {
    shell.handle('plugin:notification|is_permission_granted', () => true);
    shell.handle('plugin:notification|notify', () => {
      throw 'no notification daemon';
    });
    await expect(notifyTaskCreated('Jira', 'Fix login')).resolves.toBeUndefined();
    expect(errors).toHaveBeenCalledWith('[VoiceToTaskFlow] Native notification failed:', 'no notification daemon');
  });
});
