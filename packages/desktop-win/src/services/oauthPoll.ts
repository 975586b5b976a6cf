/**
 * The completion poll of an OAuth sign-in: after the provider's page has opened, the card asks the
 * backend with its one-time poll key until the sign-in completes, fails, or five minutes have
 * passed. Polls never overlap: each is scheduled only after the previous answer, its delay counted
 * from that answer. The chain's state is private, so a chain that has ended (or was stopped) is
 * never revived by an answer that comes late.
 */
import { authService, type AuthPollResult, type User } from './authService';

const FIRST_POLL_DELAY_MS = 1500;
const PENDING_POLL_DELAY_MS = 2000;
const MIN_RETRY_DELAY_MS = 4000;
const MAX_RETRY_DELAY_MS = 15_000;
/** Tested before each poll only: a poll that started just before it is still awaited. */
export const MAX_POLLING_WINDOW_MS = 5 * 60 * 1000;
export const TIMED_OUT_TEXT = 'Sign in timed out. Please try again.';

interface OAuthPollHandlers {
  /** The pair is stored and the profile loaded. */
  onComplete(user: User): void;
  /** The chain ended without a sign-in; `text` is for the message area. */
  onError(text: string): void;
}

export type PollStep = (authKey: string) => Promise<AuthPollResult>;

/** The backend's wait, bounded; a wait that is no number at all gets the shortest. */
function retryDelay(retryAfterMs: number): number {
  if (!Number.isFinite(retryAfterMs)) return MIN_RETRY_DELAY_MS;
  return Math.min(MAX_RETRY_DELAY_MS, Math.max(MIN_RETRY_DELAY_MS, retryAfterMs));
}

/** Starts the chain for `authKey` and returns at once; the returned function stops it for good. */
export function runOAuthPoll(
  authKey: string,
  handlers: OAuthPollHandlers,
  step: PollStep = authService.checkAuthStatus,
): () => void {
  let completed = false;
  // Read through a call: the flag changes while a poll step is awaited.
  const ended = () => completed;
  let nextPollTimeout: ReturnType<typeof setTimeout> | undefined;
  const startedAt = Date.now();

  const stop = () => {
    completed = true;
    clearTimeout(nextPollTimeout);
    nextPollTimeout = undefined;
  };
  const finishWithError = (text: string) => {
    stop();
    handlers.onError(text);
  };
  const schedule = (delayMs: number) => {
    nextPollTimeout = setTimeout(() => void poll(), delayMs);
  };

  async function poll(): Promise<void> {
    nextPollTimeout = undefined;
    if (ended()) return;
    if (Date.now() - startedAt >= MAX_POLLING_WINDOW_MS) {
      finishWithError(TIMED_OUT_TEXT);
      return;
    }
    let result: AuthPollResult;
    try {
      result = await step(authKey);
    } catch {
      // The step answers every failure itself; should one escape, the chain waits as for pending.
      result = { status: 'pending' };
    }
    if (ended()) return;
    switch (result.status) {
      case 'complete':
        stop();
        console.log('SUCCESS: Polled auth result found!');
        handlers.onComplete(result.auth.user);
        return;
      case 'retry':
        schedule(retryDelay(result.retryAfterMs));
        return;
      case 'error':
        finishWithError(result.message);
        return;
      default:
        schedule(PENDING_POLL_DELAY_MS);
    }
  }

  schedule(FIRST_POLL_DELAY_MS);
  return stop;
}
