import { describe, expect, it } from 'vitest';
import { answeredFailure, unansweredFailure } from '../lib/testing/httpFailures';
import { describeFailure, failureStatus } from './failureText';

describe('describeFailure', () => {
  it.each([
    ['an answered request: its status only', answeredFailure(401, { error: 'Invalid' }), 'HTTP 401'],
    [
      'a request without an answer: its code and message',
      unansweredFailure('Network Error', 'ERR_NETWORK'),
      'ERR_NETWORK: Network Error',
    ],
    ['an error object: its message', new Error('disk full'), 'disk full'],
    ['a shell error text: the text', 'Failed to read auth token: denied', 'Failed to read auth token: denied'],
    ['anything else', { odd: true }, 'unknown failure'],
  ])('describes %s', (_name, error, expected) => {
    expect(describeFailure(error)).toBe(expected);
  });

  it.each([
    [answeredFailure(403), 403],
    [unansweredFailure('timeout of 0ms exceeded', 'ECONNABORTED'), undefined],
    [new Error('x'), undefined],
  ])('reads the status of %s', (error, status) => {
    expect(failureStatus(error)).toBe(status);
  });
});
