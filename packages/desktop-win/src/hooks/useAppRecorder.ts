import { useCallback, useMemo, useState } from 'react';
import { createRecordingMarks } from '../recorder/recordingMarks';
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
  const {
    isRecording,
    audioBlob,
    audioBlobId,
    stream,
    recordingId,
    startRecording,
    stopRecording,
    clearRecording,
    cancelRecording,
  } = useAudioRecorder();
  // What became of each recording (taken, being sent, sent) outlives the capture view, like the recording.
  const [marks] = useState(createRecordingMarks);
  const { recordingElapsed, resetClock } = useRecordingClock(isRecording, recordingId);
  const audioData = useAudioAnalyzer(stream);
  useLeaveGuard(isRecording);

  const start = useCallback(() => {
    void startRecording(RECORDING_LIMIT_SECONDS, logAutoStop);
  }, [startRecording]);

  const discardRecording = useCallback(() => {
    cancelRecording();
    resetClock();
    marks.clear();
  }, [cancelRecording, resetClock, marks]);

  const recordingState = useMemo<RecordingStateFromApp>(
    () => ({
      isRecording,
      audioBlob,
      audioBlobId,
      marks,
      stream,
      recordingElapsed,
      audioData,
      startRecording: start,
      stopRecording,
      clearRecording,
      cancelRecording,
    }),
    [
      isRecording,
      audioBlob,
      audioBlobId,
      marks,
      stream,
      recordingElapsed,
      audioData,
      start,
      stopRecording,
      clearRecording,
      cancelRecording,
    ],
  );

  return { recordingState, discardRecording };
}
