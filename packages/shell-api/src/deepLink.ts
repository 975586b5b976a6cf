/**
 * The deep-link plugin: links of the program's own scheme that the system hands to the program.
 * A link given to a running program arrives as the event `deep-link://new-url`; the link the
 * program was started with is kept for `getCurrentDeepLinks`, since no page listened then.
 */
import { listen, invoke, type UnlistenFn } from './transport';

export const DEEP_LINK_EVENT = 'deep-link://new-url';

/** Only the texts of a payload that should be a list of URL texts; anything else is no link. */
function urlTexts(payload: unknown): string[] {
  return Array.isArray(payload) ? payload.filter((item): item is string => typeof item === 'string') : [];
}

/** The links the program was last opened with (empty when none). */
export async function getCurrentDeepLinks(): Promise<string[]> {
  return urlTexts(await invoke('plugin:deep-link|get_current'));
}

/** Calls `handler` with the URL texts of every `deep-link://new-url` until the returned function is called. */
export function onDeepLinkUrls(handler: (urls: string[]) => void): Promise<UnlistenFn> {
  return listen(DEEP_LINK_EVENT, (event) => handler(urlTexts(event.payload)));
}
