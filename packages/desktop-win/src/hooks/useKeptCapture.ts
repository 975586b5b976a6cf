import { useEffect, useEffectEvent, useRef } from 'react';
import type { CaptureFlowStore } from '../recorder/captureFlowStore';
import {
  forgetKept,
  keepParts,
  keptAudio,
  readKept,
  reviewOf,
  takeToKeep,
  type KeptTake,
} from '../recorder/keptCapture';
import { failedTake } from '../recorder/captureFlow';
import { DUPLICATE_WARNING } from '../services/taskCreate';

/** Said after a page loaded anew when a take was being recorded as the page before it ended. */
export const RECORDING_INTERRUPTED = 'Your recording was interrupted and could not be kept. Please record it again.';

export interface KeptCaptureParts {
  flow: CaptureFlowStore;
  audioBlob: Blob | null;
  audioBlobId: number | null;
  /** A take is starting or being recorded (the orb shows it). */
  isRecording: boolean;
  recordingElapsed: number;
  /** The recorder's held recording now (not as last rendered). */
  heldRecordingId: () => number | null;
  restoreRecording: (audio: Blob, elapsedSeconds: number) => number | null;
}

/**
 * Keeps the signed-in account's held recording and review outside the web process (../recorder/
 * keptCapture) and brings them back when the page has loaded anew: the held recording and the review
 * as they were, or the take's failed transcription with its Retry. A take that was being transcribed
 * is offered again as usual (its short-recording question included). A review whose send was out
 * comes back with the duplicate warning, so only the user sends it again. `account` is null while
 * nobody is signed in; a sign-out forgets what was kept.
 *
 * The flow's state and the recorder's are kept together in one write, at the end of the task that
 * changed them: a page that ends between two changes (a created task's review gone, its take not
 * yet dropped) never leaves the one without the other.
 *
 * A take being recorded is marked as such while it runs; a page loaded anew that finds the mark
 * calls `onInterrupted`: the take is gone, and the user is told so.
 */
export function useKeptCapture(
  parts: KeptCaptureParts,
  account: string | null,
  onInterrupted: () => void = () => undefined,
): void {
  const { flow, audioBlob, audioBlobId, isRecording, heldRecordingId, restoreRecording } = parts;
  // The account whose kept state has been brought back: only then is anything kept for it.
  const restoredFor = useRef<string | null>(null);
  // The held take as kept, once read out of its Blob; what is written names it only while it is held.
  const heldTake = useRef<KeptTake | null>(null);
  const keepSoon = useRef<() => void>(() => undefined);

  useEffect(() => {
    if (account === null) return;
    let scheduled = false;
    let last = '';
    const keepNow = () => {
      scheduled = false;
      if (restoredFor.current !== account) return;
      const state = flow.getSnapshot();
      const held = heldRecordingId();
      const take = held !== null && heldTake.current?.id === held ? heldTake.current : null;
      const review = reviewOf(state);
      const failed = failedTake(state);
      const failure = failed !== null && failed.take === take?.id ? failed.error : null;
      const shape = JSON.stringify([review, take?.id, failure]);
      if (shape === last) return;
      last = shape;
      keepParts(account, { review, recording: take ? { ...take, failure } : null });
    };
    keepSoon.current = () => {
      if (scheduled) return;
      scheduled = true;
      queueMicrotask(keepNow);
    };
    const unsubscribe = flow.subscribe(keepSoon.current);
    return () => {
      unsubscribe();
      keepSoon.current = () => undefined;
    };
  }, [account, flow, heldRecordingId]);

  const elapsedNow = useEffectEvent(() => parts.recordingElapsed);
  useEffect(() => {
    if (account === null) return;
    if (!audioBlob || audioBlobId === null || heldTake.current?.id === audioBlobId) {
      keepSoon.current();
      return;
    }
    let current = true;
    void takeToKeep(audioBlobId, audioBlob, elapsedNow()).then((take) => {
      if (!current) return;
      heldTake.current = take;
      keepSoon.current();
    });
    return () => {
      current = false;
    };
  }, [account, audioBlob, audioBlobId]);

  // Written at once: a web process that ends a moment after the take began still leaves the mark.
  useEffect(() => {
    if (account !== null && restoredFor.current === account) keepParts(account, { live: isRecording });
  }, [account, isRecording]);

  const interrupted = useEffectEvent(onInterrupted);
  // Last: the keeping above is set up, and skipped everything before this brought the state back.
  useEffect(() => {
    if (account === null) {
      if (restoredFor.current !== null) forgetKept();
      restoredFor.current = null;
      heldTake.current = null;
      return;
    }
    if (restoredFor.current === account) return;
    const kept = readKept(account);
    // From here on what changes is kept, the state brought back included; the account is written
    // at once, so the capture view's pick is kept from its first change.
    restoredFor.current = account;
    keepParts(account, { pick: kept.pick, live: false });
    const audio = kept.recording ? keptAudio(kept.recording) : null;
    const recording = kept.recording && audio ? restoreRecording(audio, kept.recording.elapsedSeconds) : null;
    // Kept under its new id at once: the take needs no reading back before it can be kept again.
    if (recording !== null && kept.recording) {
      const { audio: text, type, elapsedSeconds } = kept.recording;
      heldTake.current = { id: recording, audio: text, type, elapsedSeconds };
    }
    const { review } = kept;
    const sameTake = review !== null && review.recording !== null && review.recording === kept.recording?.id;
    flow.dispatch({
      type: 'restore',
      review: review && {
        transcript: review.transcript,
        parse: review.parse,
        arrived: review.arrived ?? null,
        target: review.target,
        error: review.sending ? DUPLICATE_WARNING : review.error,
      },
      failure: kept.recording?.failure ?? null,
      recording: review ? (sameTake ? recording : null) : recording,
    });
    keepSoon.current();
    const brought = [
      kept.pick && 'the pick',
      review && 'a review',
      recording !== null && (kept.recording?.failure ? 'a failed take' : 'a held take'),
    ].filter(Boolean);
    if (brought.length > 0) console.info(`[keptCapture] Brought back ${brought.join(', ')}`);
    if (kept.live) {
      console.info('[keptCapture] A take was being recorded when the page ended');
      interrupted();
    }
  }, [account, flow, restoreRecording]);
}
