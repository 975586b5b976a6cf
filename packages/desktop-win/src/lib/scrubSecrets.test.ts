import { describe, expect, it } from 'vitest';
import { FILTERED, scrubSecrets, scrubText } from './scrubSecrets';

describe('scrubText', () => {
  it.each([
    [
      'https://api.quorvane.com/auth/verify-email?token=abc123&x=1',
      `https://api.quorvane.com/auth/verify-email?token=${FILTERED}&x=1`,
    ],
    ['/api/integrations/events?ticket=t-1#top', `/api/integrations/events?ticket=${FILTERED}#top`],
    ['https://portal.quorvane.com/portal?authKey=K1', `https://portal.quorvane.com/portal?authKey=${FILTERED}`],
    ['?a=1&Key=k&password=p%20q&refreshToken=r', `?a=1&Key=${FILTERED}&password=${FILTERED}&refreshToken=${FILTERED}`],
    ['sortKey=name&monkey=1&tokens=5', 'sortKey=name&monkey=1&tokens=5'],
    [
      '{"refreshToken":"r-1","name":"Ada","accessToken" : "a\\"b"}',
      `{"refreshToken":"${FILTERED}","name":"Ada","accessToken" : "${FILTERED}"}`,
    ],
    ['Authorization: Bearer eyJhbGciOi.J9-x_y/z+=', `Authorization: Bearer ${FILTERED}`],
    ['nothing secret here', 'nothing secret here'],
  ])('%s', (text, scrubbed) => {
    expect(scrubText(text)).toBe(scrubbed);
  });
});

describe('scrubSecrets', () => {
  it('filters secret members at any depth, in any case, and leaves the rest', () => {
    const event = {
      message: 'failed GET /auth/verify-email?token=abc',
      request: {
        headers: { Authorization: 'Bearer abc', Accept: 'application/json' },
        data: { password: 'hunter2', email: 'a@b.co' },
      },
      extra: { list: [{ TICKET: 't' }, 'x?key=k'], refreshToken: null, count: 3 },
    };
    expect(scrubSecrets(event)).toEqual({
      message: `failed GET /auth/verify-email?token=${FILTERED}`,
      request: {
        headers: { Authorization: FILTERED, Accept: 'application/json' },
        data: { password: FILTERED, email: 'a@b.co' },
      },
      extra: { list: [{ TICKET: FILTERED }, `x?key=${FILTERED}`], refreshToken: null, count: 3 },
    });
    expect(event.request.data.password).toBe('hunter2');
  });

  it('ends cycles and very deep nesting, and keeps shared parts', () => {
    const cyclic: Record<string, unknown> = { name: 'loop' };
    cyclic.self = cyclic;
    const shared = { token: 's' };
    let deep: unknown = { token: 'bottom' };
    for (let i = 0; i < 100; i++) deep = [deep];

    const scrubbed = scrubSecrets({ cyclic, a: shared, b: shared, deep });

    expect(scrubbed.cyclic).toEqual({ name: 'loop', self: FILTERED });
    expect(scrubbed.a).toEqual({ token: FILTERED });
    expect(scrubbed.b).toEqual({ token: FILTERED });
    expect(JSON.stringify(scrubbed.deep)).not.toContain('bottom');
  });

  it.each([null, undefined, 0, true, 'token=x', Symbol.for('s')])('takes %s without throwing', (value) => {
    expect(() => scrubSecrets(value)).not.toThrow();
  });
});
