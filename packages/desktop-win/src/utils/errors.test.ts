import { afterEach, describe, expect, it, vi } from 'vitest';
import { answeredFailure, unansweredFailure } from '../lib/testing/httpFailures';
import {
  formatErrorForUser,
  mapError,
  prettyIntegrationName,
  RATE_LIMIT_MSG,
  type ErrorContext,
  type MappedError,
} from './errors';

afterEach(() => vi.restoreAllMocks());

const CHECK = 'Check your connection and try again.';
const UNEXPECTED = 'Something unexpected happened.';

describe('mapError, row by row', () => {
  it('1: says offline first, whatever failed', () => {
    vi.spyOn(navigator, 'onLine', 'get').mockReturnValue(false);
    expect(mapError(answeredFailure(401), 'auth')).toEqual({
      code: 'OFFLINE',
      userMessage: 'You appear to be offline.',
      recoveryHint: CHECK,
    });
  });

  it.each<[string, unknown, ErrorContext | undefined, MappedError]>([
    [
      '2: a platform abort',
      new DOMException('The operation was aborted.', 'AbortError'),
      undefined,
      {
        code: 'NETWORK',
        userMessage: 'Request was cancelled.',
      },
    ],
    [
      '3: a time-out by code',
      unansweredFailure('timeout of 8000ms exceeded', 'ECONNABORTED'),
      undefined,
      {
        code: 'TIMEOUT',
        userMessage: 'The request took too long.',
        recoveryHint: CHECK,
      },
    ],
    [
      '3: a time-out by message',
      unansweredFailure('Gateway TIMEOUT'),
      undefined,
      {
        code: 'TIMEOUT',
        userMessage: 'The request took too long.',
        recoveryHint: CHECK,
      },
    ],
    [
      '4: a dropped connection',
      unansweredFailure('socket hang up', 'ECONNRESET'),
      undefined,
      {
        code: 'NETWORK',
        userMessage: 'Could not reach Quorvane.',
        recoveryHint: CHECK,
        rawMessage: 'socket hang up',
      },
    ],
    [
      '5: a lost integration',
      answeredFailure(409, {
        error: { code: 'INTEGRATION_DISCONNECTED', integrationType: 'NOTION', message: 'Revoked' },
      }),
      'task',
      {
        code: 'INTEGRATION_DISCONNECTED',
        userMessage: 'Notion needs to be reconnected.',
        recoveryHint: 'Reconnect now',
        statusCode: 409,
        rawMessage: 'Revoked',
        integrationType: 'NOTION',
        recoveryAction: 'reconnect-integration',
      },
    ],
    [
      '5: a lost integration without a type',
      answeredFailure(409, { error: { code: 'INTEGRATION_DISCONNECTED' } }),
      'task',
      {
        code: 'INTEGRATION_DISCONNECTED',
        userMessage: 'This integration needs to be reconnected.',
        recoveryHint: 'Reconnect now',
        statusCode: 409,
        recoveryAction: 'reconnect-integration',
      },
    ],
    [
      '5: the code at the top level beside an error text',
      answeredFailure(409, { error: 'Reconnect Trello', code: 'INTEGRATION_DISCONNECTED', integrationType: 'TRELLO' }),
      undefined,
      {
        code: 'INTEGRATION_DISCONNECTED',
        userMessage: 'Trello needs to be reconnected.',
        recoveryHint: 'Reconnect now',
        statusCode: 409,
        rawMessage: 'Reconnect Trello',
        integrationType: 'TRELLO',
        recoveryAction: 'reconnect-integration',
      },
    ],
    [
      '6: a tool that is not connected',
      answeredFailure(409, { error: { code: 'INTEGRATION_NOT_CONNECTED', integrationType: 'CLICKUP' } }),
      'task',
      {
        code: 'INTEGRATION_DISCONNECTED',
        userMessage: 'Clickup is not connected.',
        recoveryHint: 'Connect now',
        statusCode: 409,
        integrationType: 'CLICKUP',
        recoveryAction: 'reconnect-integration',
      },
    ],
    [
      '7: a 401 while signing in',
      answeredFailure(401, { error: 'Invalid credentials' }),
      'auth',
      {
        code: 'INVALID_CREDENTIALS',
        userMessage: 'Email or password is incorrect.',
        recoveryHint: 'Double-check your details, or reset your password.',
        statusCode: 401,
        rawMessage: 'Invalid credentials',
      },
    ],
    [
      '7: a 401 with the credentials code elsewhere',
      answeredFailure(401, { error: { code: 'INVALID_CREDENTIALS' } }),
      'task',
      {
        code: 'INVALID_CREDENTIALS',
        userMessage: 'Email or password is incorrect.',
        recoveryHint: 'Double-check your details, or reset your password.',
        statusCode: 401,
      },
    ],
    [
      '8: any other 401',
      answeredFailure(401),
      'task',
      {
        code: 'UNAUTHORIZED',
        userMessage: 'Your session expired.',
        recoveryHint: 'Sign in again to continue.',
        statusCode: 401,
        recoveryAction: 'sign-in',
      },
    ],
    [
      '9: an unverified e-mail',
      answeredFailure(403, { code: 'EMAIL_NOT_VERIFIED', message: 'Verify first' }),
      'auth',
      {
        code: 'EMAIL_NOT_VERIFIED',
        userMessage: 'Your email is not verified yet.',
        recoveryHint: 'Check your inbox for the verification link.',
        statusCode: 403,
        rawMessage: 'Verify first',
      },
    ],
    [
      '10: a 403 with a reason',
      answeredFailure(403, { message: 'Admins only' }),
      undefined,
      {
        code: 'FORBIDDEN',
        userMessage: 'You do not have access to this.',
        recoveryHint: 'Admins only',
        statusCode: 403,
        rawMessage: 'Admins only',
      },
    ],
    [
      '10: a 403 whose message is empty: no hint, no raw text',
      answeredFailure(403, { message: '' }),
      undefined,
      {
        code: 'FORBIDDEN',
        userMessage: 'You do not have access to this.',
        statusCode: 403,
      },
    ],
    [
      '10: a 403 whose error text is empty: kept as the raw text',
      answeredFailure(403, { error: '' }),
      undefined,
      {
        code: 'FORBIDDEN',
        userMessage: 'You do not have access to this.',
        statusCode: 403,
        rawMessage: '',
      },
    ],
    [
      '10: a 403 without one',
      answeredFailure(403),
      undefined,
      {
        code: 'FORBIDDEN',
        userMessage: 'You do not have access to this.',
        statusCode: 403,
      },
    ],
    [
      '11: a 404 while signing in',
      answeredFailure(404),
      'auth',
      {
        code: 'USER_NOT_FOUND',
        userMessage: 'We could not find an account for that email.',
        recoveryHint: 'Sign up to create one.',
        statusCode: 404,
      },
    ],
    [
      '11: a 404 with the user code',
      answeredFailure(404, { error: { code: 'USER_NOT_FOUND', message: 'No user' } }),
      'fetch',
      {
        code: 'USER_NOT_FOUND',
        userMessage: 'We could not find an account for that email.',
        recoveryHint: 'Sign up to create one.',
        statusCode: 404,
        rawMessage: 'No user',
      },
    ],
    [
      '12: a 404 with a text',
      answeredFailure(404, { error: 'Project not found' }),
      'fetch',
      {
        code: 'NOT_FOUND',
        userMessage: 'Project not found',
        statusCode: 404,
        rawMessage: 'Project not found',
      },
    ],
    [
      '12: a 404 without one',
      answeredFailure(404),
      'fetch',
      {
        code: 'NOT_FOUND',
        userMessage: 'We could not find that.',
        statusCode: 404,
      },
    ],
    [
      '14: a 422 with an error text',
      answeredFailure(422, { error: 'Title is too long' }),
      'task',
      {
        code: 'VALIDATION',
        userMessage: 'Title is too long',
        statusCode: 422,
        rawMessage: 'Title is too long',
      },
    ],
    [
      '14: a 400 without a text',
      answeredFailure(400, {}),
      'task',
      {
        code: 'VALIDATION',
        userMessage: 'Please check the highlighted fields and try again.',
        statusCode: 400,
      },
    ],
    [
      '15: a server error',
      answeredFailure(503, { message: 'Maintenance' }),
      'task',
      {
        code: 'SERVER',
        userMessage: 'Quorvane ran into a problem on our end.',
        recoveryHint: 'Please try again in a moment.',
        statusCode: 503,
        rawMessage: 'Maintenance',
      },
    ],
    [
      '16: a 418 without a body',
      answeredFailure(418),
      undefined,
      {
        code: 'UNKNOWN',
        userMessage: UNEXPECTED,
        statusCode: 418,
      },
    ],
    [
      '16: a 418 with a text',
      answeredFailure(418, { message: 'I am a teapot' }),
      undefined,
      {
        code: 'UNKNOWN',
        userMessage: 'I am a teapot',
        statusCode: 418,
        rawMessage: 'I am a teapot',
      },
    ],
    [
      '17: a blocked popup',
      new Error('Popup was blocked'),
      'auth',
      {
        code: 'OAUTH_POPUP_BLOCKED',
        userMessage: 'Your browser blocked the sign-in popup.',
        recoveryHint: 'Allow popups for this site, then try again.',
        rawMessage: 'Popup was blocked',
      },
    ],
    [
      '17: a popup that would not open, though cancelled too',
      new Error('Could not OPEN popup; cancel'),
      'auth',
      {
        code: 'OAUTH_POPUP_BLOCKED',
        userMessage: 'Your browser blocked the sign-in popup.',
        recoveryHint: 'Allow popups for this site, then try again.',
        rawMessage: 'Could not OPEN popup; cancel',
      },
    ],
    [
      '18: a cancelled sign-in',
      new Error('User Cancelled the flow'),
      'auth',
      {
        code: 'OAUTH_CANCELLED',
        userMessage: 'Sign-in was cancelled.',
        recoveryHint: 'Tap the sign-in button to try again.',
        rawMessage: 'User Cancelled the flow',
      },
    ],
    [
      '19: a sign-in that timed out',
      new Error('Sign-in timed out'),
      'auth',
      {
        code: 'OAUTH_TIMEOUT',
        userMessage: 'Sign-in took too long.',
        recoveryHint: 'Try again, and complete the prompt within five minutes.',
        rawMessage: 'Sign-in timed out',
      },
    ],
    [
      '20: any other error object',
      new RangeError('Out of range'),
      undefined,
      {
        code: 'UNKNOWN',
        userMessage: 'Out of range',
        rawMessage: 'Out of range',
      },
    ],
    [
      '20: an error object without a message',
      new Error(''),
      undefined,
      {
        code: 'UNKNOWN',
        userMessage: UNEXPECTED,
        rawMessage: '',
      },
    ],
    ['21: a thrown text', 'something broke', undefined, { code: 'UNKNOWN', userMessage: UNEXPECTED }],
  ])('%s', (_, err, context, expected) => {
    expect(mapError(err, context)).toEqual(expected);
  });

  it.each([
    ['a retry-after header', { 'retry-after': '30' }, undefined, 30],
    ['a header with trailing text', { 'retry-after': '12abc' }, { retryAfter: 99 }, 12],
    ['the body without a header', {}, { retryAfter: 2.2 }, 3],
    ['a header that is not a number, whatever the body', { 'retry-after': 'soon' }, { retryAfter: 5 }, undefined],
    ['a header of 0', { 'retry-after': '0' }, undefined, undefined],
    ['a negative body value', {}, { retryAfter: -4 }, undefined],
    ['a body value that is a text', {}, { retryAfter: '8' }, undefined],
    ['neither', {}, undefined, undefined],
  ])('13: a 429 with %s', (_, headers, body, seconds) => {
    const mapped = mapError(answeredFailure(429, body, headers), 'auth');
    expect(mapped).toMatchObject({ code: 'RATE_LIMITED', statusCode: 429, userMessage: RATE_LIMIT_MSG(seconds) });
    expect(mapped.retryAfterSeconds).toBe(seconds);
  });

  it.each<[string, unknown, string]>([
    ['null', null, 'UNKNOWN'],
    ['nothing', undefined, 'UNKNOWN'],
    ['a number', 42, 'UNKNOWN'],
    ['a symbol', Symbol('thrown'), 'UNKNOWN'],
    ['a list', [], 'UNKNOWN'],
    ['a record that only looks like an HTTP failure', { isAxiosError: true, response: { status: 401 } }, 'UNKNOWN'],
    ['an HTTP failure with a junk body', answeredFailure(401, [[[{ error: { error: {} } }]]]), 'UNAUTHORIZED'],
    [
      'a hostile proxy',
      new Proxy(
        {},
        {
          get: () => {
            throw new Error('hostile');
          },
        },
      ),
      'UNKNOWN',
    ],
  ])('copes with %s', (_, err, code) => {
    expect(mapError(err).code).toBe(code);
    expect(typeof formatErrorForUser(err)).toBe('string');
  });
});

describe('formatErrorForUser', () => {
  it.each([
    [answeredFailure(401), 'task', 'Your session expired. Sign in again to continue.'],
    [answeredFailure(404), 'fetch', 'We could not find that.'],
    [answeredFailure(403, { message: '' }), undefined, 'You do not have access to this.'],
  ])('joins text and hint: %#', (err, context, text) => {
    expect(formatErrorForUser(err, context as ErrorContext | undefined)).toBe(text);
  });
});

describe('RATE_LIMIT_MSG and prettyIntegrationName', () => {
  it.each([
    [30, 'Too many attempts. Try again in 30s.'],
    [1.5, 'Too many attempts. Try again in 1.5s.'],
    [0, 'Too many attempts. Please wait a moment, then try again.'],
    [-3, 'Too many attempts. Please wait a moment, then try again.'],
    [undefined, 'Too many attempts. Please wait a moment, then try again.'],
    [Number.NaN, 'Too many attempts. Please wait a moment, then try again.'],
  ])('RATE_LIMIT_MSG(%s)', (seconds, text) => {
    expect(RATE_LIMIT_MSG(seconds)).toBe(text);
  });

  it.each([
    ['ASANA', 'Asana'],
    ['CLICKUP', 'Clickup'],
    ['notion', 'Notion'],
    ['', 'This integration'],
    [undefined, 'This integration'],
    [42, 'This integration'],
  ])('prettyIntegrationName(%j)', (integrationType, name) => {
    expect(prettyIntegrationName(integrationType)).toBe(name);
  });
});

describe('session store failures', () => {
  it.each([
    [
      'Failed to decrypt auth token: the data does not decrypt',
      'Your saved sign-in could not be read. Sign out, then sign in again.',
    ],
    [
      'Failed to read auth token: Permission denied (os error 13)',
      'Your saved sign-in could not be read. Sign out, then sign in again.',
    ],
    ['Data too large', 'Your saved sign-in could not be read. Sign out, then sign in again.'],
    ['some other text', 'Something unexpected happened.'],
  ])('%j reads as %j', (failure, text) => {
    expect(formatErrorForUser(failure, 'fetch')).toBe(text);
  });
});
