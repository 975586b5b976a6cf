import { useCallback, useMemo } from 'react';
import type { RecordingStateFromApp } from '../types/app';
import { RECORDING_LIMIT_SECONDS, useAudioRecorder } from '../useAudioRecorder';
import { useAudioAnalyzer } from './useAudioAnalyzer';
import { useLeaveGuard } from './useLeaveGuard';
import { useRecordingClock } from './useRecordingClock';

function logAutoStop(): void {
  console.log('Recording auto-stopped');
}

/**
 * The shell's one recorder with its clock, live levels and leave guard. It lives above every view and layout, so
 * a recording survives any change of either; `discardRecording` drops it when the session ends.
 */
export function useAppRecorder() {
  const { isRecording, audioBlob, stream, recordingId, startRecording, stopRecording, clearRecording, cancelRecording } =
    useAudioRecorder();
  const { recordingElapsed, resetClock } = useRecordingClock(isRecording, recordingId);
  const audioData = useAudioAnalyzer(stream);
  useLeaveGuard(isRecording);

  const start = useCallback(() => {
    void startRecording(RECORDING_LIMIT_SECONDS, logAutoStop);
  }, [startRecording]);

  const discardRecording = useCallback(() => {
    cancelRecording();
    resetClock();
  }, [cancelRecording, resetClock]);

  const recordingState = useMemo<RecordingStateFromApp>(
    () => ({
      isRecording,
      audioBlob,
      stream,
      recordingElapsed,
      audioData,
      startRecording: start,
      stopRecording,
      clearRecording,
      cancelRecording,
    }),
    [isRecording, audioBlob, stream, recordingElapsed, audioData, start, stopRecording, clearRecording, cancelRecording],
  );

  return { recordingState, discardRecording };
}
