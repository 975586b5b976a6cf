/**
 * The link the program was started with. The deep-link plugin keeps it because no page listened
 * when it came; it is taken once in the page's life, by the first sign-in card that is still shown
 * when it has been read. Later cards never take it: a link that reached a signed-in program, or
 * one already taken, must not come back.
 */
import { getCurrentDeepLinks } from '@quorvane/shell-api';

let reading: Promise<string[]> | null = null;
let taken = false;

/** The program started signed in: its start link reached a signed-in program and is never taken. */
export function forgoStartLinks(): void {
  taken = true;
}

/** The start link list for a card for which `stillShown` holds, once; empty afterwards. */
export async function takeStartLinks(stillShown: () => boolean): Promise<string[]> {
  reading ??= getCurrentDeepLinks().catch((error: unknown) => {
    console.warn('[Deep Link] Could not read the start link:', error instanceof Error ? error.message : String(error));
    return [];
  });
  const urls = await reading;
  if (taken || !stillShown()) return [];
  taken = true;
  return urls;
}
