import { afterEach, beforeEach, describe, expect, it, vi, type Mock } from 'vitest';
import type { AuthPollResult, User } from './authService';
import { MAX_POLLING_WINDOW_MS, runOAuthPoll, TIMED_OUT_TEXT, type PollStep } from './oauthPoll';

const user: User = { id: 'u-1', email: 'ana.lima@example.com' };
const complete: AuthPollResult = { status: 'complete', auth: { success: true, token: 't', refreshToken: 'r', user } };

/** A poll step that answers from a script (the last answer repeats) and records when it was asked. */
function scriptedStep(...answers: AuthPollResult[]) {
  const asked: number[] = [];
  const start = Date.now();
  const step = vi.fn<PollStep>(async () => {
    asked.push(Date.now() - start);
    return answers.length > 1 ? answers.shift()! : answers[0]!;
  });
  return { step, asked };
}

describe('runOAuthPoll', () => {
  let handlers: { onComplete: Mock<(user: User) => void>; onError: Mock<(text: string) => void> };

  beforeEach(() => {
    vi.useFakeTimers();
    vi.spyOn(console, 'log').mockImplementation(() => undefined);
    handlers = { onComplete: vi.fn(), onError: vi.fn() };
  });
  afterEach(() => {
    vi.useRealTimers();
    vi.restoreAllMocks();
  });

  it('polls 1500 ms after the start, then 2000 ms after each answer, and times out at the first poll due after five minutes', async () => {
    const { step, asked } = scriptedStep({ status: 'pending' });
    runOAuthPoll('key-1', handlers, step);

    await vi.advanceTimersByTimeAsync(1499);
    expect(step).not.toHaveBeenCalled();
    await vi.advanceTimersByTimeAsync(1);
    expect(step).toHaveBeenCalledWith('key-1');

    // Polls at 1500 + 2000k; the first due at or after 300000 ms is at 301500, and it is not made.
    await vi.advanceTimersByTimeAsync(301_499 - 1500);
    expect(handlers.onError).not.toHaveBeenCalled();
    await vi.advanceTimersByTimeAsync(1);
    expect(handlers.onError).toHaveBeenCalledExactlyOnceWith(TIMED_OUT_TEXT);
    expect(asked).toHaveLength(150);
    expect(asked.slice(0, 3)).toEqual([1500, 3500, 5500]);
    expect(asked.at(-1)).toBe(299_500);

    await vi.advanceTimersByTimeAsync(60_000);
    expect(step).toHaveBeenCalledTimes(150);
    expect(handlers.onComplete).not.toHaveBeenCalled();
  });

  it.each([
    ['retry-after 1 s waits the shortest bound', { status: 'retry', retryAfterMs: 1000 }, 4000],
    ['retry-after 0 waits the shortest bound', { status: 'retry', retryAfterMs: 0 }, 4000],
    ['retry-after 60 s waits the longest bound', { status: 'retry', retryAfterMs: 60_000 }, 15_000],
    ['429 without a usable header', { status: 'retry', retryAfterMs: 10_000 }, 10_000],
    ['a server error', { status: 'retry', retryAfterMs: 5000 }, 5000],
    ['a wait that is no number', { status: 'retry', retryAfterMs: Number.NaN }, 4000],
    ['pending', { status: 'pending' }, 2000],
  ] as const)('%s: the next poll comes %i ms after the answer', async (_case, first, delay) => {
    const { step, asked } = scriptedStep(first, { status: 'pending' });
    runOAuthPoll('key-1', handlers, step);

    await vi.advanceTimersByTimeAsync(1500 + delay - 1);
    expect(asked).toEqual([1500]);
    await vi.advanceTimersByTimeAsync(1);
    expect(asked).toEqual([1500, 1500 + delay]);
  });

  it('ends with the backend text of an invalid request and polls no more', async () => {
    const { step } = scriptedStep(
      { status: 'pending' },
      { status: 'error', message: 'Google sign-in was cancelled. Please try again.' },
    );
    runOAuthPoll('key-1', handlers, step);

    await vi.advanceTimersByTimeAsync(3500);
    expect(handlers.onError).toHaveBeenCalledExactlyOnceWith('Google sign-in was cancelled. Please try again.');
    await vi.advanceTimersByTimeAsync(30_000);
    expect(step).toHaveBeenCalledTimes(2);
  });

  it('completes with the loaded profile once and stops', async () => {
    const { step } = scriptedStep({ status: 'pending' }, complete);
    runOAuthPoll('key-1', handlers, step);

    await vi.advanceTimersByTimeAsync(3500);
    expect(handlers.onComplete).toHaveBeenCalledExactlyOnceWith(user);
    await vi.advanceTimersByTimeAsync(30_000);
    expect(step).toHaveBeenCalledTimes(2);
    expect(handlers.onError).not.toHaveBeenCalled();
  });

  it('awaits a poll that started before the window closed, however long it takes', async () => {
    const step = vi.fn<PollStep>(
      () => new Promise((resolve) => setTimeout(() => resolve(complete), MAX_POLLING_WINDOW_MS)),
    );
    runOAuthPoll('key-1', handlers, step);

    await vi.advanceTimersByTimeAsync(1500 + MAX_POLLING_WINDOW_MS);
    expect(handlers.onComplete).toHaveBeenCalledExactlyOnceWith(user);
    expect(handlers.onError).not.toHaveBeenCalled();
  });

  it('once stopped, neither a late answer nor a timer does anything', async () => {
    let answer!: (result: AuthPollResult) => void;
    const step = vi.fn<PollStep>(() => new Promise((resolve) => (answer = resolve)));
    const stop = runOAuthPoll('key-1', handlers, step);

    await vi.advanceTimersByTimeAsync(1500);
    stop();
    answer(complete);
    await vi.advanceTimersByTimeAsync(MAX_POLLING_WINDOW_MS);
    expect(step).toHaveBeenCalledTimes(1);
    expect(handlers.onComplete).not.toHaveBeenCalled();
    expect(handlers.onError).not.toHaveBeenCalled();
  });

  it('a step that throws after all is waited out like pending', async () => {
    const step = vi.fn<PollStep>().mockRejectedValueOnce(new Error('boom')).mockResolvedValue(complete);
    runOAuthPoll('key-1', handlers, step);

    await vi.advanceTimersByTimeAsync(3500);
    expect(handlers.onComplete).toHaveBeenCalledOnce();
  });
});
