import { PROFILE_PATH, UserSchema } from '@quorvane/api-contracts';
import { afterEach, describe, expect, it, vi } from 'vitest';
import { z } from 'zod';
import { reportContractMismatch } from '../lib/crashReporting';
import { validateResponse } from './validateResponse';

vi.mock('../lib/crashReporting', () => ({ reportContractMismatch: vi.fn() }));
const report = vi.mocked(reportContractMismatch);

afterEach(() => report.mockClear());

const wireUser = {
  id: 'u1',
  email: 'ada@example.com',
  name: 'Ada',
  picture: null,
  isAdmin: false,
  turboMode: true,
  hasPassword: true,
  createdAt: '2025-01-01T00:00:00.000Z',
};

describe('validateResponse', () => {
  it('gives the schema output, without undeclared members, and reports nothing', () => {
    expect(validateResponse(UserSchema, { ...wireUser, userId: 'legacy' }, { path: PROFILE_PATH })).toEqual(wireUser);
    expect(report).not.toHaveBeenCalled();
  });

  it('reports a drifted profile once and gives the raw payload', () => {
    const { isAdmin: _dropped, ...drifted } = { ...wireUser, userId: 'legacy' };

    expect(validateResponse(UserSchema, drifted, { path: PROFILE_PATH })).toBe(drifted);

    expect(report).toHaveBeenCalledTimes(1);
    expect(report).toHaveBeenCalledWith({
      path: '/api/account/profile',
      issues: [{ path: 'isAdmin', message: expect.any(String), code: 'invalid_type' }],
      receivedKeys: Object.keys(drifted),
    });
  });

  it.each([null, 'profile', 42, [wireUser]])('reports %j with no received keys', (payload) => {
    expect(validateResponse(UserSchema, payload, { path: PROFILE_PATH })).toBe(payload);
    expect(report.mock.calls[0]?.[0].receivedKeys).toBeNull();
  });

  it('joins an issue path inside a list with dots', () => {
    const schema = z.object({ data: z.array(z.object({ id: z.string() })) });
    validateResponse(schema, { data: [{ id: 'a' }, { id: 7 }] }, { path: '/api/tasks' });
    expect(report.mock.calls[0]?.[0].issues.map((issue) => issue.path)).toEqual(['data.1.id']);
  });

  it('treats a schema that throws as a mismatch', () => {
    const payload = { any: 'thing' };
    const throwing = {
      safeParse(): never {
        throw new Error('async refinement in a sync parse');
      },
    };
    expect(validateResponse(throwing, payload, { path: '/api/x' })).toBe(payload);
    expect(report.mock.calls[0]?.[0].issues).toEqual([
      { path: '', message: 'async refinement in a sync parse', code: 'exception' },
    ]);
  });
});
