import { useCallback, useMemo, useState } from 'react';
import { createCaptureFlow } from '../recorder/captureFlowStore';
import type { RecordingStateFromApp } from '../types/app';
import { RECORDING_LIMIT_SECONDS, useAudioRecorder } from '../useAudioRecorder';
import { useAudioAnalyzer } from './useAudioAnalyzer';
import type { KeptCaptureParts } from './useKeptCapture';
import { useLeaveGuard } from './useLeaveGuard';
import { useRecordingClock } from './useRecordingClock';

function logAutoStop(): void {
  console.log('Recording auto-stopped');
}

/**
 * The shell's one recorder with its clock, live levels and leave guard, and the capture flow that
 * drives it. Both live above every view and layout, so a recording, a review and a send survive any
 * change of either; `discardRecording` drops them when the session ends.
 */
export function useAppRecorder() {
  const recorder = useAudioRecorder();
  const { isRecording, audioBlob, audioBlobId, stream, recordingId, restoredElapsed, clearRecording, cancelRecording } =
    recorder;
  const { recordingElapsed, resetClock } = useRecordingClock(isRecording, recordingId, restoredElapsed);
  const audioData = useAudioAnalyzer(stream);
  useLeaveGuard(isRecording);

  // The recorder's operations and its live state keep their identity for its life.
  const [flow] = useState(() => {
    const { getSnapshot, startRecording, stopRecording, clearRecording: clear, cancelRecording: cancel } = recorder;
    return createCaptureFlow({
      recorder: {
        getSnapshot,
        startRecording: () => void startRecording(RECORDING_LIMIT_SECONDS, logAutoStop),
        stopRecording,
        clearRecording: clear,
        cancelRecording: cancel,
      },
    });
  });

  const discardRecording = useCallback(() => {
    cancelRecording();
    resetClock();
    flow.dispatch({ type: 'sessionEnded' });
  }, [cancelRecording, resetClock, flow]);

  const recordingState = useMemo<RecordingStateFromApp>(
    () => ({
      isRecording,
      audioBlob,
      audioBlobId,
      flow,
      stream,
      recordingElapsed,
      audioData,
      startRecording: flow.startTake,
      stopRecording: flow.stopTake,
      clearRecording,
      cancelRecording,
    }),
    [isRecording, audioBlob, audioBlobId, flow, stream, recordingElapsed, audioData, clearRecording, cancelRecording],
  );

  // What the kept capture state (./useKeptCapture) reads and brings back.
  const { getSnapshot, restoreRecording } = recorder;
  const heldRecordingId = useCallback(() => getSnapshot().audioBlobId, [getSnapshot]);
  const keptParts = useMemo<KeptCaptureParts>(
    () => ({ flow, audioBlob, audioBlobId, isRecording, recordingElapsed, heldRecordingId, restoreRecording }),
    [flow, audioBlob, audioBlobId, isRecording, recordingElapsed, heldRecordingId, restoreRecording],
  );

  return { recordingState, discardRecording, keptParts };
}
