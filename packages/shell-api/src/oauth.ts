/**
 * The shell's OAuth commands and the deep-link return. The shell checks every URL against its
 * allow-list before opening it; the commands reject with the shell's error text.
 */
import { listen, invoke, type UnlistenFn } from './transport';

/** Raised with the `quorvane://…` link text whenever the shell receives a deep link. */
export const OAUTH_DEEP_LINK_EVENT = 'oauth://deep-link';

/** The label of the shell's OAuth window. */
export const OAUTH_WINDOW_LABEL = 'oauth';

/** Opens (or replaces) the OAuth window on `url`. */
export function openOAuthWindow(url: string): Promise<void> {
  return invoke<void>('open_oauth_window', { url });
}

/** Opens `url` in the system browser. */
export function openOAuthInBrowser(url: string): Promise<void> {
  return invoke<void>('open_oauth_in_browser', { url });
}

/** Closes the OAuth window; succeeds when none is open. */
export function closeOAuthWindow(): Promise<void> {
  return invoke<void>('close_oauth_window');
}

/** Calls `handler` with each deep link's text; payloads that are not text are dropped. */
export function listenOAuthDeepLink(handler: (link: string) => void): Promise<UnlistenFn> {
  return listen(OAUTH_DEEP_LINK_EVENT, ({ payload }) => {
    if (typeof payload === 'string') handler(payload);
  });
}
