/**
 * What the user made on the capture road, kept where a web process that ends cannot take it: the
 * page's session storage, which WebKit holds for the page outside its web process (and which goes
 * with the window). When the shell reloads the page after its web process ended, the held recording,
 * the parse under review with its edits and where it goes, and the destination picked come back.
 *
 * Everything kept names the account it belongs to; another account's is dropped, never shown. Storage
 * that refuses a write (full, switched off) costs only this safety net.
 */
import type { ParsedTask } from '../services/taskCreate';
import { isRecord } from '../utils/isRecord';
import type { CaptureFlowState, FlowTarget } from './captureFlow';

const KEY = 'quorvane.keptCapture';

/** The tool picked in the capture view, and the destination picked for it (null: none yet). */
export interface KeptPick {
  toolId: string;
  destinationId: string | null;
  destinationName: string | null;
}

export interface KeptReview {
  transcript: string | null;
  parse: ParsedTask;
  target: FlowTarget;
  error: string | null;
  /** A create request for it was out: whether the task exists is not known. */
  sending: boolean;
  /** The recorder's id of the take it came from, while the recorder holds that take. */
  recording: number | null;
}

export interface KeptRecording {
  /** The recorder's id of the take. */
  id: number;
  /** The recording, base64. */
  audio: string;
  type: string;
  elapsedSeconds: number;
}

export interface KeptCapture {
  account: string;
  pick: KeptPick | null;
  review: KeptReview | null;
  recording: KeptRecording | null;
}

function storage(): Storage | null {
  try {
    return window.sessionStorage;
  } catch {
    return null;
  }
}

function readRaw(): unknown {
  try {
    return JSON.parse(storage()?.getItem(KEY) ?? 'null');
  } catch {
    return null; // unreadable: as if nothing were kept
  }
}

/** What is kept for `account`; anything kept for another account is dropped. */
export function readKept(account: string): KeptCapture {
  const empty: KeptCapture = { account, pick: null, review: null, recording: null };
  const kept = readRaw();
  if (!isRecord(kept) || kept.account !== account) {
    if (kept !== null) forgetKept();
    return empty;
  }
  return {
    account,
    pick: isRecord(kept.pick) ? (kept.pick as unknown as KeptPick) : null,
    review: isRecord(kept.review) && isRecord(kept.review.parse) ? (kept.review as unknown as KeptReview) : null,
    recording: isRecord(kept.recording) ? (kept.recording as unknown as KeptRecording) : null,
  };
}

/** Replaces one part of what is kept for `account`. */
export function keep<Part extends 'pick' | 'review' | 'recording'>(
  account: string,
  part: Part,
  value: KeptCapture[Part],
): void {
  const next = { ...readKept(account), [part]: value };
  try {
    storage()?.setItem(KEY, JSON.stringify(next));
  } catch (error) {
    console.warn('[keptCapture] Could not keep the capture state:', error);
  }
}

/**
 * The pick kept beside the signed-in account's state. Whose it is was settled when that state was
 * brought back after the sign-in (`readKept` drops another account's); before that nothing is kept.
 */
export function keptPick(): KeptPick | null {
  const kept = readRaw();
  return isRecord(kept) && isRecord(kept.pick) ? (kept.pick as unknown as KeptPick) : null;
}

export function keepPick(pick: KeptPick): void {
  const kept = readRaw();
  if (isRecord(kept) && typeof kept.account === 'string') keep(kept.account, 'pick', pick);
}

export function forgetKept(): void {
  try {
    storage()?.removeItem(KEY);
  } catch {
    // Nothing kept that could be read back either.
  }
}

/** The review part of the flow's state: its held parse, or null when none is held. */
export function reviewOf(state: CaptureFlowState): KeptReview | null {
  if (!state.parse || !state.target) return null;
  return {
    transcript: state.transcript,
    parse: state.parse,
    target: state.target,
    error: state.error,
    sending: state.phase === 'send',
    recording: state.recording,
  };
}

export async function recordingToKeep(id: number, audio: Blob, elapsedSeconds: number): Promise<KeptRecording> {
  const bytes = new Uint8Array(await audio.arrayBuffer());
  let binary = '';
  for (let at = 0; at < bytes.length; at += 0x8000) binary += String.fromCharCode(...bytes.subarray(at, at + 0x8000));
  return { id, audio: btoa(binary), type: audio.type, elapsedSeconds };
}

export function keptAudio(recording: KeptRecording): Blob {
  const binary = atob(recording.audio);
  const bytes = Uint8Array.from(binary, (character) => character.charCodeAt(0));
  return new Blob([bytes], { type: recording.type });
}
