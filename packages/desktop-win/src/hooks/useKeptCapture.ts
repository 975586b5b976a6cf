import { useEffect, useEffectEvent, useRef } from 'react';
import type { CaptureFlowStore } from '../recorder/captureFlowStore';
import { forgetKept, keep, keptAudio, readKept, recordingToKeep, reviewOf } from '../recorder/keptCapture';
import { DUPLICATE_WARNING } from '../services/taskCreate';

export interface KeptCaptureParts {
  flow: CaptureFlowStore;
  audioBlob: Blob | null;
  audioBlobId: number | null;
  recordingElapsed: number;
  restoreRecording: (audio: Blob) => number | null;
  restoreClock: (elapsed: number) => void;
}

/**
 * Keeps the signed-in account's held recording and review outside the web process (./keptCapture)
 * and brings them back when the page has loaded anew: the review first, as it was, then the held
 * recording, which the capture view offers for transcription as usual. A review whose send was out
 * comes back with the duplicate warning, so only the user sends it again. `account` is null while
 * nobody is signed in; a sign-out forgets what was kept.
 */
export function useKeptCapture(parts: KeptCaptureParts, account: string | null): void {
  const { flow, audioBlob, audioBlobId, restoreRecording, restoreClock } = parts;
  // The account whose kept state has been brought back: only then is anything kept for it.
  const restoredFor = useRef<string | null>(null);

  useEffect(() => {
    if (account === null) return;
    let last = '';
    const keepReview = () => {
      if (restoredFor.current !== account) return;
      const review = reviewOf(flow.getSnapshot());
      const text = JSON.stringify(review);
      if (text === last) return;
      last = text;
      keep(account, 'review', review);
    };
    keepReview();
    return flow.subscribe(keepReview);
  }, [account, flow]);

  const elapsedNow = useEffectEvent(() => parts.recordingElapsed);
  useEffect(() => {
    if (account === null || restoredFor.current !== account) return;
    if (!audioBlob || audioBlobId === null) {
      keep(account, 'recording', null);
      return;
    }
    let current = true;
    void recordingToKeep(audioBlobId, audioBlob, elapsedNow()).then((recording) => {
      if (current) keep(account, 'recording', recording);
    });
    return () => {
      current = false;
    };
  }, [account, audioBlob, audioBlobId]);

  // Last: the keeping above has subscribed, and skipped the render before anything came back.
  useEffect(() => {
    if (account === null) {
      if (restoredFor.current !== null) forgetKept();
      restoredFor.current = null;
      return;
    }
    if (restoredFor.current === account) return;
    const kept = readKept(account);
    // From here on what changes is kept, the state brought back included; the account is written
    // at once, so the capture view's pick is kept from its first change.
    restoredFor.current = account;
    keep(account, 'pick', kept.pick);
    const recording = kept.recording ? restoreRecording(keptAudio(kept.recording)) : null;
    if (recording !== null && kept.recording) restoreClock(kept.recording.elapsedSeconds);
    if (kept.review) {
      const { review } = kept;
      const sameTake = review.recording !== null && review.recording === kept.recording?.id;
      flow.dispatch({
        type: 'restore',
        transcript: review.transcript,
        parse: review.parse,
        target: review.target,
        error: review.sending ? DUPLICATE_WARNING : review.error,
        recording: sameTake ? recording : null,
      });
    }
  }, [account, flow, restoreRecording, restoreClock]);
}
