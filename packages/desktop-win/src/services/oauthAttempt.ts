/**
 * One sign-in to a task tool, after the backend has handed out its authorisation address: Trello
 * in the shell's OAuth window (watched through the window list and the backend's status), every
 * other tool in the system browser with the `quorvane://oauth/<tool>/done` return. An attempt
 * reports exactly one outcome, unless it is stopped first (Cancel, or the screen going away), after
 * which it reports nothing and leaves no timer or listener behind.
 */
import {
  OAUTH_WINDOW_LABEL,
  closeOAuthWindow,
  getAllWindows,
  listenOAuthDeepLink,
  openOAuthInBrowser,
  openOAuthWindow,
} from '@quorvane/shell-api';
import { describeFailure } from './failureText';
import {
  EMBEDDED_WEBVIEW_INTEGRATIONS,
  OAUTH_MAX_WAIT_MS,
  OAUTH_POLL_INTERVAL_MS,
  parseOAuthDeepLink,
  verifyIntegrationConnected,
} from './integrationConnect';
import { integrationTexts } from './integrationTexts';

type AttemptOutcome =
  /** The sign-in has ended (window closed, tool connected, or an `ok` return): check and finish. */
  { kind: 'signed-in' } | { kind: 'failed'; text: string };

interface AttemptOptions {
  key: string;
  /** The tool's display name, for the texts. */
  label: string;
  url: string;
  onOutcome: (outcome: AttemptOutcome) => void;
  /** The main window gained focus while the OAuth window is watched. */
  onFocus?: () => void;
}

export interface OAuthAttempt {
  /** `window` keeps the wait dialog open through the finish; `browser` closes it at the return. */
  readonly kind: 'window' | 'browser';
  /** Ends the attempt without an outcome; the OAuth window or browser page stays as it is. */
  stop(): void;
}

export function startOAuthAttempt(options: AttemptOptions): OAuthAttempt {
  return EMBEDDED_WEBVIEW_INTEGRATIONS.has(options.key) ? windowAttempt(options) : browserAttempt(options);
}

/** Closes the OAuth window; a failure is only logged (with no window open the shell succeeds). */
export async function closeOAuthWindowQuietly(): Promise<void> {
  try {
    await closeOAuthWindow();
  } catch (error) {
    console.warn('Failed to close desktop OAuth window:', describeFailure(error));
  }
}

function windowAttempt({ key, label, url, onOutcome, onFocus }: AttemptOptions): OAuthAttempt {
  let ended = false;
  let timer: ReturnType<typeof setTimeout> | undefined;
  const focus = () => onFocus?.();
  const end = (outcome?: AttemptOutcome) => {
    if (ended) return;
    ended = true;
    clearTimeout(timer);
    window.removeEventListener('focus', focus);
    if (outcome) onOutcome(outcome);
  };

  const startedAt = Date.now();
  // Ticks do not overlap: the next is scheduled when this one's requests have answered.
  const tick = async () => {
    try {
      const open = await getAllWindows();
      if (ended) return;
      if (!Array.isArray(open) || !open.includes(OAUTH_WINDOW_LABEL)) {
        end({ kind: 'signed-in' });
        return;
      }
      const connected = await verifyIntegrationConnected(key);
      // eslint-disable-next-line @typescript-eslint/no-unnecessary-condition -- a stop may come during the request
      if (ended) return;
      if (connected) {
        end({ kind: 'signed-in' });
        return void closeOAuthWindowQuietly();
      }
    } catch (error) {
      console.error('Failed while polling desktop OAuth status:', describeFailure(error));
    }
    if (ended) return;
    if (Date.now() - startedAt >= OAUTH_MAX_WAIT_MS) {
      end({ kind: 'failed', text: integrationTexts.windowTimedOut(label) });
      return void closeOAuthWindowQuietly();
    }
    timer = setTimeout(() => void tick(), OAUTH_POLL_INTERVAL_MS);
  };

  void (async () => {
    try {
      await openOAuthWindow(url);
    } catch (error) {
      console.error('Failed to open OAuth window:', describeFailure(error));
      end({ kind: 'failed', text: integrationTexts.windowOpenFailed() });
      return;
    }
    // eslint-disable-next-line @typescript-eslint/no-unnecessary-condition -- a stop may come while the window opens
    if (ended) return;
    window.addEventListener('focus', focus);
    timer = setTimeout(() => void tick(), OAUTH_POLL_INTERVAL_MS);
  })();

  return { kind: 'window', stop: () => end() };
}

function browserAttempt({ key, label, url, onOutcome }: AttemptOptions): OAuthAttempt {
  let ended = false;
  let unlisten: (() => void) | undefined;
  let timer: ReturnType<typeof setTimeout> | undefined;
  const end = (outcome?: AttemptOutcome) => {
    if (ended) return;
    ended = true;
    clearTimeout(timer);
    try {
      unlisten?.();
    } catch {
      // Not hearing further links is all that matters here.
    }
    if (outcome) onOutcome(outcome);
  };
  const failedToOpen = (error: unknown) => {
    console.error('Failed to launch OAuth in system browser:', describeFailure(error));
    end({ kind: 'failed', text: integrationTexts.browserOpenFailed() });
  };

  void (async () => {
    try {
      // Listening starts before the browser opens, so an instant return is not missed.
      const stopListening = await listenOAuthDeepLink((link) => {
        if (ended) return;
        const result = parseOAuthDeepLink(link, key);
        if (!result) return console.warn('[oauth] deep-link did not match expected provider; ignoring');
        if (result.status === 'ok') return end({ kind: 'signed-in' });
        end({ kind: 'failed', text: result.error ? result.error : integrationTexts.signInFailed(label) });
      });
      // eslint-disable-next-line @typescript-eslint/no-unnecessary-condition -- a stop may come while listening starts
      if (ended) {
        stopListening();
        return;
      }
      unlisten = stopListening;
    } catch (error) {
      failedToOpen(error);
      return;
    }
    timer = setTimeout(() => end({ kind: 'failed', text: integrationTexts.browserTimedOut(label) }), OAUTH_MAX_WAIT_MS);
    try {
      await openOAuthInBrowser(url);
    } catch (error) {
      // eslint-disable-next-line @typescript-eslint/no-unnecessary-condition -- a stop or time-out may come meanwhile
      if (!ended) failedToOpen(error);
    }
  })();

  return { kind: 'browser', stop: () => end() };
}
