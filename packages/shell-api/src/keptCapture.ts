/**
 * The shell's keeping of the capture road: two texts (the page's state of it and the held take's
 * audio), kept by the shell outside every WebKit process, beside the session, until cleared.
 * Calls run in the order they are made, so fire-and-forget writes land in that order.
 */
import { invoke } from './transport';

export type KeptCapturePart = 'state' | 'audio';

export interface KeptCaptureTexts {
  state: string | null;
  audio: string | null;
}

/** The longest text the shell keeps of each part, in characters; a longer one is refused. */
export const KEPT_CAPTURE_LIMITS: Readonly<Record<KeptCapturePart, number>> = { state: 1_000_000, audio: 4_000_000 };

/** Replaces the kept part with `text`; rejects (changing nothing) when it is over the part's limit. */
export function saveKeptCapture(part: KeptCapturePart, text: string): Promise<void> {
  return invoke<void>('save_kept_capture', { part, text });
}

/** Both kept parts; null for a part not kept. */
export function loadKeptCapture(): Promise<KeptCaptureTexts> {
  return invoke<KeptCaptureTexts>('load_kept_capture');
}

/** Forgets the part, or both parts when none is named. */
export function clearKeptCapture(part?: KeptCapturePart): Promise<void> {
  return invoke<void>('clear_kept_capture', part === undefined ? {} : { part });
}
