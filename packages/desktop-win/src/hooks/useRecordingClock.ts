import { useCallback, useEffect, useState } from 'react';

/**
 * Whole seconds of the running recording, kept after it ends so the flow can read its length. The
 * clock belongs to one recording: a new one (a new `recordingId`) starts it again from 0.
 */
export function useRecordingClock(isRecording: boolean, recordingId: unknown) {
  const [clock, setClock] = useState({ recordingId, elapsed: 0 });
  // A new recording starts from 0 in the render that shows it, so the last one's time never flashes.
  if (isRecording && clock.recordingId !== recordingId) setClock({ recordingId, elapsed: 0 });

  useEffect(() => {
    if (!isRecording) return;
    const timer = setInterval(() => setClock((current) => ({ ...current, elapsed: current.elapsed + 1 })), 1000);
    return () => clearInterval(timer);
  }, [isRecording, recordingId]);

  const resetClock = useCallback(() => setClock((current) => ({ ...current, elapsed: 0 })), []);
  /** The length of a recording held again after the page loaded anew. */
  const restoreClock = useCallback((elapsed: number) => setClock((current) => ({ ...current, elapsed })), []);
  return { recordingElapsed: clock.elapsed, resetClock, restoreClock };
}
