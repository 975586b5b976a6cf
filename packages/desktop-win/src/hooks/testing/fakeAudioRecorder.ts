/**
 * A stand-in for `useAudioRecorder` whose state the test sets, so the shell's clock, leave guard
 * and session handling can be driven without a microphone. Install with
 * `vi.mock('<path>/useAudioRecorder', () => import('<path>/hooks/testing/fakeAudioRecorder'))`.
 */
import { useSyncExternalStore } from 'react';
import { vi } from 'vitest';
import { IDLE_RECORDER, type RecorderPhase, type RecorderSnapshot } from '../../recorder/audioRecorder';
import type { AudioRecorder } from '../../useAudioRecorder';

export const RECORDING_LIMIT_SECONDS = 60;

let state: RecorderSnapshot = IDLE_RECORDER;
const listeners = new Set<() => void>();

/**
 * The phase a real recorder would report with these changes, unless the test sets one: recording
 * while `isRecording`; after a recording, stopping while the microphone is still held and nothing
 * has been handed over yet; idle otherwise.
 */
function phaseOf(previous: RecorderSnapshot, next: RecorderSnapshot, changes: Partial<RecorderSnapshot>) {
  if (changes.phase !== undefined) return { phase: changes.phase, phaseTake: changes.phaseTake ?? next.recordingId };
  let phase: RecorderPhase = 'idle';
  if (next.isRecording) phase = 'recording';
  else if (
    (previous.phase === 'recording' || previous.phase === 'stopping') &&
    next.stream !== null &&
    changes.audioBlob === undefined
  )
    phase = 'stopping';
  return { phase, phaseTake: phase === 'idle' ? 0 : next.recordingId };
}

export const fakeRecorder = {
  startRecording: vi.fn<AudioRecorder['startRecording']>(async () => undefined),
  stopRecording: vi.fn<AudioRecorder['stopRecording']>(),
  cancelRecording: vi.fn<AudioRecorder['cancelRecording']>(),
  cancelStart: vi.fn<AudioRecorder['cancelStart']>(),
  clearRecording: vi.fn<AudioRecorder['clearRecording']>(),
  restoreRecording: vi.fn<AudioRecorder['restoreRecording']>(() => null),
  /**
   * Publishes new recorder state; call inside act(). A recording set without its id is taken to be
   * the latest one started, as a real recorder publishes it.
   */
  set(changes: Partial<RecorderSnapshot>): void {
    const next = { ...state, ...changes };
    if (changes.audioBlob !== undefined && changes.audioBlobId === undefined) {
      next.audioBlobId = changes.audioBlob ? next.recordingId : null;
    }
    state = { ...next, ...phaseOf(state, next, changes) };
    listeners.forEach((listener) => listener());
  },
  reset(): void {
    state = IDLE_RECORDER;
    fakeRecorder.startRecording.mockClear();
    fakeRecorder.stopRecording.mockClear();
    fakeRecorder.cancelRecording.mockClear();
    fakeRecorder.cancelStart.mockClear();
    fakeRecorder.clearRecording.mockClear();
  },
};

const getSnapshot = () => state;

function subscribe(listener: () => void): () => void {
  listeners.add(listener);
  return () => listeners.delete(listener);
}

export function useAudioRecorder(): AudioRecorder {
  const current = useSyncExternalStore(subscribe, () => state);
  return {
    ...current,
    startRecording: fakeRecorder.startRecording,
    stopRecording: fakeRecorder.stopRecording,
    cancelRecording: fakeRecorder.cancelRecording,
    cancelStart: fakeRecorder.cancelStart,
    clearRecording: fakeRecorder.clearRecording,
    restoreRecording: fakeRecorder.restoreRecording,
    getSnapshot,
    subscribe,
  };
}
