/**
 * A recorder for the capture flow without a microphone: the test publishes its phases and held
 * takes as a real recorder would, and reads which operations the flow asked for.
 */
import { IDLE_RECORDER, type RecorderSnapshot } from '../audioRecorder';
import type { FlowRecorder } from '../captureFlowStore';

export type RecorderOperation = 'start' | 'stop' | 'clear' | 'cancel' | 'cancelStart';

export interface RecorderDouble extends FlowRecorder {
  /** The operations asked for, in order. */
  asked: RecorderOperation[];
  set: (changes: Partial<RecorderSnapshot>) => void;
}

export function createRecorderDouble(): RecorderDouble {
  let snapshot: RecorderSnapshot = IDLE_RECORDER;
  const listeners = new Set<() => void>();
  const asked: RecorderOperation[] = [];
  const set = (changes: Partial<RecorderSnapshot>) => {
    snapshot = { ...snapshot, ...changes };
    listeners.forEach((listener) => listener());
  };
  return {
    asked,
    set,
    getSnapshot: () => snapshot,
    subscribe(listener) {
      listeners.add(listener);
      return () => listeners.delete(listener);
    },
    startRecording: () => {
      asked.push('start');
    },
    stopRecording: () => {
      asked.push('stop');
    },
    clearRecording: () => {
      asked.push('clear');
      set({ audioBlob: null, audioBlobId: null });
    },
    cancelRecording: () => {
      asked.push('cancel');
      set({ audioBlob: null, audioBlobId: null });
    },
    cancelStart: () => {
      asked.push('cancelStart');
    },
  };
}
