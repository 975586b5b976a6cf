import { describe, expect, it } from 'vitest';
import { answeredFailure, unansweredFailure } from '../lib/testing/httpFailures';
import { getErrorMessage } from './errors';

const throwingProxy = new Proxy(
  {},
  {
    get() {
      throw new Error('no access');
    },
    getPrototypeOf() {
      throw new Error('no access');
    },
  },
);

describe('getErrorMessage', () => {
  it.each([
    ['error.message of the body', answeredFailure(400, { error: { message: 'M' } }), 'M'],
    ['message of the body', answeredFailure(400, { message: 'M' }), 'M'],
    ['error text before message', answeredFailure(400, { error: 'E', message: 'M' }), 'E'],
    ['an empty error text unchanged', answeredFailure(400, { error: '' }), ''],
    ['an empty message unchanged', answeredFailure(400, { message: '' }), ''],
    ['message when error.message is empty', answeredFailure(400, { error: { message: '' }, message: 'M' }), 'M'],
    ['the failure message without a body', answeredFailure(500), 'Request failed with status code 500'],
    ['the failure message for a list body', answeredFailure(500, ['error']), 'Request failed with status code 500'],
    [
      'the failure message for non-text members',
      answeredFailure(500, { error: 7, message: {} }),
      'Request failed with status code 500',
    ],
    ['the failure message without an answer', unansweredFailure('Network Error', 'ERR_NETWORK'), 'Network Error'],
    ['the message of an error object', new TypeError('bad type'), 'bad type'],
    ['the fallback for a thrown text', 'plain text', 'An unknown error occurred'],
    ['the fallback for null', null, 'An unknown error occurred'],
    ['the fallback for nothing', undefined, 'An unknown error occurred'],
    ['the fallback for a look-alike record', { message: 'not an Error' }, 'An unknown error occurred'],
    ['the fallback for a hostile object', throwingProxy, 'An unknown error occurred'],
  ])('gives %s', (_, error, message) => {
    expect(getErrorMessage(error)).toBe(message);
  });
});
