import { useCallback, useEffect, useMemo, useState, useSyncExternalStore } from 'react';
import { isTaking } from '../recorder/captureFlow';
import { createCaptureFlow } from '../recorder/captureFlowStore';
import { RECORDING_LIMIT_SECONDS, useAudioRecorder } from '../useAudioRecorder';
import { useAudioAnalyzer } from './useAudioAnalyzer';
import type { KeptCaptureParts } from './useKeptCapture';
import { useLeaveGuard } from './useLeaveGuard';

function logAutoStop(): void {
  console.log('Recording auto-stopped');
}

/**
 * The shell's one recorder with its live levels and leave guard, and the capture flow that drives
 * it and keeps its clock. Both live above every view and layout, so a recording, a review and a send
 * survive any change of either; `discardRecording` drops them when the session ends.
 */
export function useAppRecorder() {
  const recorder = useAudioRecorder();
  const { isRecording, audioBlob, audioBlobId, stream, cancelRecording } = recorder;
  const levels = useAudioAnalyzer(stream);
  useLeaveGuard(isRecording);

  // The recorder's operations and its live state keep their identity for its life.
  const [flow] = useState(() => {
    const { getSnapshot, subscribe, startRecording, stopRecording, clearRecording, cancelStart } = recorder;
    return createCaptureFlow({
      recorder: {
        getSnapshot,
        subscribe,
        startRecording: () => void startRecording(RECORDING_LIMIT_SECONDS, logAutoStop),
        stopRecording,
        clearRecording,
        cancelRecording: recorder.cancelRecording,
        cancelStart,
      },
    });
  });
  useEffect(() => flow.attach(), [flow]);

  const discardRecording = useCallback(() => {
    cancelRecording();
    flow.dispatch({ type: 'sessionEnded' });
  }, [cancelRecording, flow]);

  // What the kept capture state (./useKeptCapture) reads and brings back: the held take's seconds.
  // A take counts from the tap: a page that ends while its start is under way cut a take short too.
  const taking = useSyncExternalStore(flow.subscribe, () => isTaking(flow.getSnapshot()));
  const heldSeconds = useSyncExternalStore(flow.subscribe, () => flow.getSnapshot().held?.elapsedSeconds ?? 0);
  const { getSnapshot, restoreRecording } = recorder;
  const heldRecordingId = useCallback(() => getSnapshot().audioBlobId, [getSnapshot]);
  const keptParts = useMemo<KeptCaptureParts>(
    () => ({
      flow,
      audioBlob,
      audioBlobId,
      isRecording: taking,
      recordingElapsed: heldSeconds,
      heldRecordingId,
      restoreRecording,
    }),
    [flow, audioBlob, audioBlobId, taking, heldSeconds, heldRecordingId, restoreRecording],
  );

  return { flow, levels, discardRecording, keptParts };
}
