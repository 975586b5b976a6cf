import { useCallback, useEffect, useState } from 'react';

/**
 * Whole seconds of the running recording, kept after it ends so the flow can read its length. The
 * clock belongs to one recording: a new one (a new `recordingId`) starts it again from 0.
 */
export function useRecordingClock(isRecording: boolean, recordingId: unknown) {
  const [elapsed, setElapsed] = useState(0);

  useEffect(() => {
    if (!isRecording) return;
    setElapsed(0);
    const timer = setInterval(() => setElapsed((seconds) => seconds + 1), 1000);
    return () => clearInterval(timer);
  }, [isRecording, recordingId]);

  const resetClock = useCallback(() => setElapsed(0), []);
  return { recordingElapsed: elapsed, resetClock };
}
