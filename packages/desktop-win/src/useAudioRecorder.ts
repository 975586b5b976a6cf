import { useEffect, useMemo, useState, useSyncExternalStore } from 'react';
import { createAudioRecorder, type AudioRecorderOperations, type RecorderSnapshot } from './recorder/audioRecorder';

/** A recording stops by itself after this long; the application shell passes it on every start. */
export const RECORDING_LIMIT_SECONDS = 60;

export type AudioRecorder = RecorderSnapshot &
  AudioRecorderOperations & {
    /** The recorder's state now, for handlers that must not act on an older render's values. */
    getSnapshot: () => RecorderSnapshot;
    subscribe: (listener: () => void) => () => void;
  };

/**
 * The one microphone recorder of the client: the recorder's state machine (./recorder/audioRecorder)
 * for the life of the component that owns it. Leaving the page's tree releases the microphone.
 */
export function useAudioRecorder(): AudioRecorder {
  const [recorder] = useState(createAudioRecorder);
  const state = useSyncExternalStore(recorder.subscribe, recorder.getSnapshot);

  useEffect(() => recorder.abandon, [recorder]);

  return useMemo(
    () => ({
      ...state,
      startRecording: recorder.startRecording,
      stopRecording: recorder.stopRecording,
      cancelRecording: recorder.cancelRecording,
      cancelStart: recorder.cancelStart,
      clearRecording: recorder.clearRecording,
      restoreRecording: recorder.restoreRecording,
      getSnapshot: recorder.getSnapshot,
      subscribe: recorder.subscribe,
    }),
    [state, recorder],
  );
}
