import { useCallback, useEffect, useState } from 'react';

/**
 * Whole seconds of the running recording, kept after it ends so the flow can read its length. The
 * clock belongs to one recording: a new one (a new `recordingId`) starts it again from 0, and one held
 * again after the page loaded anew (`restoredElapsed` not null) shows the seconds it was kept with.
 */
export function useRecordingClock(isRecording: boolean, recordingId: unknown, restoredElapsed: number | null) {
  const [clock, setClock] = useState({ recordingId, elapsed: 0 });
  // Set in the render that shows the recording, so the last one's time never flashes and a held
  // recording is never read with another's length.
  if (clock.recordingId !== recordingId) {
    if (isRecording) setClock({ recordingId, elapsed: 0 });
    else if (restoredElapsed !== null) setClock({ recordingId, elapsed: restoredElapsed });
  }

  useEffect(() => {
    if (!isRecording) return;
    const timer = setInterval(() => setClock((current) => ({ ...current, elapsed: current.elapsed + 1 })), 1000);
    return () => clearInterval(timer);
  }, [isRecording, recordingId]);

  const resetClock = useCallback(() => setClock((current) => ({ ...current, elapsed: 0 })), []);
  return { recordingElapsed: clock.elapsed, resetClock };
}
