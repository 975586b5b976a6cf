/**
 * What the user made on the capture road, kept where no end of a WebKit process can take it: by the
 * shell, in private files (`saveKeptCapture`). When the page loads anew (its web process ended, or
 * the program started again), the held recording, the parse under review with its edits and where
 * it goes, and the destination picked come back.
 *
 * The page reads what the shell keeps once, before it draws (`loadKept`), and holds a copy: reads
 * are answered from it, and each write changes it and goes to the shell without waiting, in order.
 *
 * Everything kept names the account it belongs to; another account's is dropped, never shown. What
 * cannot be read back (damaged, or larger than anything written here) is dropped with a warning.
 * A write the shell refuses costs only this safety net.
 */
import {
  clearKeptCapture,
  KEPT_CAPTURE_LIMITS,
  loadKeptCapture,
  saveKeptCapture,
  type KeptCapturePart,
} from '@quorvane/shell-api';
import type { ParsedTask } from '../services/taskCreate';
import { isRecord } from '../utils/isRecord';
import type { CaptureFlowState, FlowTarget } from './captureFlow';

/** Everything but the held take's recording. */
const KEY: KeptCapturePart = 'state';
/**
 * The held take's recording, as "<take id>:<base64>", apart from the rest: it is written once per
 * take, so an edit in the review rewrites a few hundred characters, not the recording as well.
 */
const AUDIO_KEY: KeptCapturePart = 'audio';

/**
 * Above the longest take (60 s of AAC is about 1.3 million characters of base64): a larger text
 * was not written here, and reading it would only cost time.
 */
export const MAX_KEPT_CHARS = KEPT_CAPTURE_LIMITS.audio;
/** Above any review, whose texts are capped; a larger state is kept without its review. */
export const MAX_KEPT_STATE_CHARS = KEPT_CAPTURE_LIMITS.state;

/** The tool picked in the capture view, and the destination picked for it (null: none yet). */
export interface KeptPick {
  toolId: string;
  destinationId: string | null;
  destinationName: string | null;
}

export interface KeptReview {
  transcript: string | null;
  parse: ParsedTask;
  /** The parse as it arrived (the review's Discard compares with it); null when kept without it. */
  arrived: ParsedTask | null;
  target: FlowTarget;
  error: string | null;
  /** A create request for it was out: whether the task exists is not known. */
  sending: boolean;
  /** The recorder's id of the take it came from, while the recorder holds that take. */
  recording: number | null;
}

/** A held take as kept: its recording and the clock's seconds. */
export interface KeptTake {
  /** The recorder's id of the take. */
  id: number;
  /** The recording, base64. */
  audio: string;
  type: string;
  elapsedSeconds: number;
}

export interface KeptRecording extends KeptTake {
  /** The error of its failed transcription, while the user has not retried or discarded it. */
  failure: string | null;
}

export interface KeptCapture {
  account: string;
  pick: KeptPick | null;
  review: KeptReview | null;
  recording: KeptRecording | null;
  /**
   * A take was being recorded. Its audio is never kept (what the microphone caught is not the
   * user's take until they stop it), so a page loaded anew that finds this says the take was lost.
   */
  live: boolean;
}

type KeptPart = 'pick' | 'review' | 'recording' | 'live';

/** What is written under KEY: everything but the recording's audio. */
interface StoredRecord extends Omit<KeptCapture, 'recording'> {
  recording: Omit<KeptRecording, 'audio'> | null;
}

/** The page's copy of what the shell keeps. */
const copy: Record<KeptCapturePart, string | null> = { state: null, audio: null };

/** How long the page waits for what the shell keeps before it starts without it. */
const LOAD_BOUND_MS = 5000;

/**
 * Reads what the shell keeps into the page's copy: once, before anything reads or writes it. A
 * shell that cannot answer (or not within LOAD_BOUND_MS: the page must not stay blank) leaves the
 * copy empty (warned): the page then starts with nothing kept.
 */
export async function loadKept(): Promise<void> {
  copy.state = null;
  copy.audio = null;
  let bound: ReturnType<typeof setTimeout> | undefined;
  const late = new Promise<never>((_, reject) => {
    bound = setTimeout(() => reject(new Error(`no answer within ${LOAD_BOUND_MS} ms`)), LOAD_BOUND_MS);
  });
  try {
    const kept = await Promise.race([loadKeptCapture(), late]);
    copy.state = typeof kept.state === 'string' ? kept.state : null;
    copy.audio = typeof kept.audio === 'string' ? kept.audio : null;
  } catch (error) {
    console.warn('[keptCapture] Could not read the kept capture:', error);
  } finally {
    clearTimeout(bound);
  }
}

/** Hands a change to the shell without waiting; the shell applies changes in the order they are made. */
function send(change: () => Promise<void>): void {
  try {
    change().catch((error: unknown) => console.warn('[keptCapture] Could not keep the capture state:', error));
  } catch (error) {
    console.warn('[keptCapture] Could not keep the capture state:', error);
  }
}

const isText = (value: unknown): value is string => typeof value === 'string';
const isTextOrNull = (value: unknown): value is string | null => value === null || isText(value);
const isCount = (value: unknown): value is number => Number.isSafeInteger(value) && (value as number) >= 0;

function isPick(value: unknown): value is KeptPick {
  return (
    isRecord(value) && isText(value.toolId) && isTextOrNull(value.destinationId) && isTextOrNull(value.destinationName)
  );
}

function isTarget(value: unknown): value is FlowTarget {
  return (
    isRecord(value) &&
    isText(value.toolId) &&
    isText(value.toolName) &&
    isText(value.toolKey) &&
    isText(value.destinationId) &&
    isTextOrNull(value.destinationName)
  );
}

function isReview(value: unknown): value is KeptReview {
  return (
    isRecord(value) &&
    isRecord(value.parse) &&
    (value.arrived === undefined || value.arrived === null || isRecord(value.arrived)) &&
    isTarget(value.target) &&
    isTextOrNull(value.transcript) &&
    isTextOrNull(value.error) &&
    typeof value.sending === 'boolean' &&
    (value.recording === null || isCount(value.recording))
  );
}

function isRecording(value: unknown): value is StoredRecord['recording'] & object {
  return (
    isRecord(value) &&
    isCount(value.id) &&
    isText(value.type) &&
    isCount(value.elapsedSeconds) &&
    isTextOrNull(value.failure)
  );
}

/** A kept part: null when absent, undefined when it is not of the form `is` checks. */
function partOf<T>(value: unknown, is: (value: unknown) => value is T): T | null | undefined {
  if (value === null || value === undefined) return null;
  return is(value) ? value : undefined;
}

function read(key: KeptCapturePart): string | null {
  return copy[key];
}

/** The stored record when it reads back whole; null for nothing stored, and for anything else (warned). */
function readRecord(): StoredRecord | null {
  const text = read(KEY);
  if (text === null) return null;
  const drop = (why: string) => {
    console.warn(`[keptCapture] Dropped the kept capture state: ${why}`);
    forgetKept();
    return null;
  };
  if (text.length > MAX_KEPT_STATE_CHARS) return drop(`${text.length} characters, more than ${MAX_KEPT_STATE_CHARS}`);
  let value: unknown;
  try {
    value = JSON.parse(text);
  } catch {
    return drop('not JSON');
  }
  if (!isRecord(value) || !isText(value.account)) return drop('no account');
  const pick = partOf(value.pick, isPick);
  const review = partOf(value.review, isReview);
  const recording = partOf(value.recording, isRecording);
  if (pick === undefined || review === undefined || recording === undefined) return drop('a part of unknown form');
  return { account: value.account, pick, review, recording, live: value.live === true };
}

/** The record kept for `account`; anything kept for another account is dropped. */
function recordFor(account: string): StoredRecord {
  const kept = readRecord();
  if (kept?.account === account) return kept;
  if (kept) forgetKept();
  return { account, pick: null, review: null, recording: null, live: false };
}

/** The audio of take `id`, or null, with a warning, when what is stored is another take's or too large. */
function readAudio(id: number): string | null {
  const text = read(AUDIO_KEY);
  const prefix = `${id}:`;
  if (text !== null && text.length <= MAX_KEPT_CHARS && text.startsWith(prefix)) return text.slice(prefix.length);
  console.warn('[keptCapture] Dropped the kept recording: its audio is missing');
  return null;
}

/** What is kept for `account`; anything kept for another account is dropped. */
export function readKept(account: string): KeptCapture {
  const { recording, ...rest } = recordFor(account);
  const audio = recording && readAudio(recording.id);
  return { ...rest, recording: recording && audio !== null ? { ...recording, audio } : null };
}

function write(key: KeptCapturePart, text: string): void {
  copy[key] = text;
  send(() => saveKeptCapture(key, text));
}

/** Keeps the take's audio, unless it is kept already; false when it cannot be kept. */
function keepAudio(take: KeptTake): boolean {
  const prefix = `${take.id}:`;
  if (read(AUDIO_KEY)?.startsWith(prefix)) return true;
  if (prefix.length + take.audio.length > MAX_KEPT_CHARS) {
    console.warn('[keptCapture] The held recording is too large to keep; the rest is kept.');
    return false;
  }
  write(AUDIO_KEY, prefix + take.audio);
  return true;
}

/**
 * Replaces parts of what is kept for `account`; a take too large to keep is left out, with a warning.
 * A take's audio is written before the record that names it and removed after the record that no
 * longer does: a page that ends between the two writes finds the take the record names, or none.
 */
export function keepParts(account: string, parts: Partial<Pick<KeptCapture, KeptPart>>): void {
  const { recording: given, ...changed } = parts;
  const next: StoredRecord = { ...recordFor(account), ...changed };
  if (given !== undefined) {
    if (given !== null && keepAudio(given)) {
      const { audio: _audio, ...rest } = given;
      next.recording = rest;
    } else next.recording = null;
  }
  let text = JSON.stringify(next);
  if (text.length > MAX_KEPT_STATE_CHARS && next.review) {
    console.warn('[keptCapture] The review is too large to keep; the rest is kept.');
    text = JSON.stringify({ ...next, review: null });
  }
  if (text.length > MAX_KEPT_STATE_CHARS) {
    console.warn('[keptCapture] The capture state is too large to keep.');
    return;
  }
  write(KEY, text);
  if (next.recording === null) remove(AUDIO_KEY);
}

/**
 * The pick kept beside the signed-in account's state. Whose it is was settled when that state was
 * brought back after the sign-in (`readKept` drops another account's); before that nothing is kept.
 */
export function keptPick(): KeptPick | null {
  return readRecord()?.pick ?? null;
}

export function keepPick(pick: KeptPick): void {
  const kept = readRecord();
  if (kept) keepParts(kept.account, { pick });
}

function remove(key: KeptCapturePart): void {
  if (copy[key] === null) return;
  copy[key] = null;
  send(() => clearKeptCapture(key));
}

export function forgetKept(): void {
  copy.state = null;
  copy.audio = null;
  send(() => clearKeptCapture());
}

/** The review part of the flow's state: its held parse, or null when none is held. */
export function reviewOf(state: CaptureFlowState): KeptReview | null {
  const { road } = state;
  if (road.kind !== 'reviewing' && road.kind !== 'sending') return null;
  const { held } = road;
  return {
    transcript: held.transcript,
    parse: held.parse,
    arrived: held.arrived,
    target: held.target,
    error: road.kind === 'reviewing' ? road.error : null,
    sending: road.kind === 'sending',
    recording: held.take,
  };
}

export async function takeToKeep(id: number, audio: Blob, elapsedSeconds: number): Promise<KeptTake> {
  const bytes = new Uint8Array(await audio.arrayBuffer());
  let binary = '';
  for (let at = 0; at < bytes.length; at += 0x8000) binary += String.fromCharCode(...bytes.subarray(at, at + 0x8000));
  return { id, audio: btoa(binary), type: audio.type, elapsedSeconds };
}

/** The kept take's recording; null, with a warning, when its text is not base64. */
export function keptAudio(take: KeptTake): Blob | null {
  let binary: string;
  try {
    binary = atob(take.audio);
  } catch {
    console.warn('[keptCapture] Dropped the kept recording: its audio is not base64');
    return null;
  }
  const bytes = Uint8Array.from(binary, (character) => character.charCodeAt(0));
  return new Blob([bytes], { type: take.type });
}
