/**
 * The recorder's sessions as a plain state machine, without React: `useAudioRecorder` subscribes to
 * it. Each start is one take: acquiring (waiting for the microphone and the capture) -> recording ->
 * stopping (the capture still writes, e.g. the Opus encoder and muxer finish the file) -> finished
 * (the capture reported its stop). Only the take that is acquiring or recording owns `isRecording`
 * and `stream`; a stopping take may still finish after a newer take has started, and every finished
 * take is published exactly once, in the order the takes started.
 */
import { RECORDING_MIME_TYPE, type AudioCapture } from './capture';
import { createAudioCapture } from './createAudioCapture';
import { afterNextFrame } from '../utils/afterNextFrame';
import { holdFrames } from '../utils/frameHold';

/** What the microphone does: a start waits for it, a take records, or a stopped take hands its recording over. */
export type RecorderPhase = 'idle' | 'starting' | 'recording' | 'stopping';

export interface RecorderSnapshot {
  phase: RecorderPhase;
  /** The take `phase` is about; 0 while idle. */
  phaseTake: number;
  isRecording: boolean;
  /** The last finished recording (`audio/webm`); null at first and after a cancel or a clear. */
  audioBlob: Blob | null;
  /** The live microphone stream while a recording runs. */
  stream: MediaStream | null;
  /**
   * Changes when a recording starts (0 before the first), so a recording that follows another at
   * once is still a new one.
   */
  recordingId: number;
  /** The `recordingId` of the recording in `audioBlob`; null while none is held. */
  audioBlobId: number | null;
  /**
   * The clock's whole seconds of a recording held again by `restoreRecording`, published with it so
   * the clock shows them in the same render; null for a recording made here.
   */
  restoredElapsed: number | null;
}

// Function members rather than methods: they are closures, handed around without their object.
export interface AudioRecorderOperations {
  /** Never rejects: a failed start is logged and leaves the recorder idle. */
  startRecording: (limitSeconds: number, onAutoStop?: () => void) => Promise<void>;
  stopRecording: () => void;
  /** Ends the running recording and drops every recording not yet handed over, and the published one. */
  cancelRecording: () => void;
  /** Abandons a start that still waits for the microphone or the capture; what is held stays. */
  cancelStart: () => void;
  clearRecording: () => void;
  /**
   * Holds `audio`, `elapsedSeconds` long, as a finished recording again (one kept while the page
   * loaded anew); answers its id, or null when a recording is held or under way.
   */
  restoreRecording: (audio: Blob, elapsedSeconds: number) => number | null;
}

export interface AudioRecorderStore extends AudioRecorderOperations {
  getSnapshot: () => RecorderSnapshot;
  /** Calls `listener` after every change of the snapshot. */
  subscribe: (listener: () => void) => () => void;
  /** Releases every microphone and capture at once and publishes nothing more from them (the owner left). */
  abandon: () => void;
}

type Phase = 'acquiring' | 'recording' | 'stopping' | 'finished';

interface Take {
  readonly id: number;
  phase: Phase;
  stream: MediaStream | null;
  capture: AudioCapture | null;
  chunks: Blob[];
  timer: ReturnType<typeof setTimeout> | undefined;
  /** Ends the hold on the page's animation frames that the take's stop took. */
  releaseFrames: () => void;
}

/** The recorder before its first take: nothing recording, nothing held. */
export const IDLE_RECORDER: RecorderSnapshot = {
  phase: 'idle',
  phaseTake: 0,
  isRecording: false,
  audioBlob: null,
  stream: null,
  recordingId: 0,
  audioBlobId: null,
  restoredElapsed: null,
};

function releaseMicrophone(stream: MediaStream | null) {
  stream?.getTracks().forEach((track) => track.stop());
}

export function createAudioRecorder(): AudioRecorderStore {
  let snapshot = IDLE_RECORDER;
  const listeners = new Set<() => void>();
  // The take that is acquiring or recording: set from the moment a start begins, read synchronously,
  // so a double click opens one microphone stream before any state is published.
  let active: Take | null = null;
  // Takes that may still publish, oldest first (the active one last); a take publishes once every
  // older one has. A cancelled take leaves the queue at once, so it never holds up a later one.
  let pending: Take[] = [];
  let lastId = 0;

  /** The phase the takes are in: the active take's, else a stopped take still handing over. */
  function phaseNow(): Pick<RecorderSnapshot, 'phase' | 'phaseTake'> {
    if (active) return { phase: active.phase === 'acquiring' ? 'starting' : 'recording', phaseTake: active.id };
    const stopping = pending.find((take) => take.phase === 'stopping');
    return stopping ? { phase: 'stopping', phaseTake: stopping.id } : { phase: 'idle', phaseTake: 0 };
  }

  function publish(changes: Partial<RecorderSnapshot>) {
    snapshot = { ...snapshot, ...changes, ...phaseNow() };
    listeners.forEach((listener) => listener());
  }

  /** Publishes the phase when the takes have moved on without anything else to publish. */
  function settlePhase() {
    const now = phaseNow();
    if (now.phase !== snapshot.phase || now.phaseTake !== snapshot.phaseTake) publish({});
  }

  /** Hands `isRecording` and `stream` back to idle, when `take` still owns them. */
  function release(take: Take) {
    if (active === take) {
      active = null;
      if (snapshot.isRecording) publish({ isRecording: false });
    }
    if (snapshot.stream !== null && snapshot.stream === take.stream) publish({ stream: null });
  }

  /** Publishes the finished takes at the head of the queue, oldest first. */
  function drain() {
    for (let take = pending[0]; take?.phase === 'finished'; take = pending[0]) {
      pending.shift();
      // A recording without any data would only be an empty upload.
      if (take.chunks.length > 0)
        publish({
          audioBlob: new Blob(take.chunks, { type: RECORDING_MIME_TYPE }),
          audioBlobId: take.id,
          restoredElapsed: null,
        });
      take.chunks = [];
    }
  }

  /** Ends the active take's capture; its recording follows when the capture reports the stop. */
  function halt(take: Take, capture: AudioCapture) {
    take.phase = 'stopping';
    clearTimeout(take.timer);
    // The capture's last samples and the file's writing come before the orb's next frames.
    take.releaseFrames = holdFrames();
    active = null;
    publish({ isRecording: false });
    capture.stop();
  }

  function finish(take: Take) {
    if (take.phase === 'finished') return;
    take.phase = 'finished';
    clearTimeout(take.timer);
    // The recording is handed over before the microphone and the stream are let go; the frames wait
    // until what the hand-over set going (the upload) has begun.
    drain();
    setTimeout(take.releaseFrames, 0);
    // Stopping a track blocks WebKitGTK's main thread for about 50 ms: the microphone is let go once
    // the frame that shows the recording has been drawn, so the stall does not delay that frame.
    const { stream } = take;
    afterNextFrame(() => releaseMicrophone(stream));
    // A capture that ended by itself (a failure) also ends the recording it owned.
    release(take);
    settlePhase();
  }

  async function startRecording(limitSeconds: number, onAutoStop?: () => void) {
    if (active) return;
    const take: Take = {
      id: ++lastId,
      phase: 'acquiring',
      stream: null,
      capture: null,
      chunks: [],
      timer: undefined,
      releaseFrames: () => undefined,
    };
    active = take;
    pending.push(take);
    publish({});
    // A cancel or the owner leaving while this start waits abandons it; the start then only cleans up.
    const abandoned = () => active !== take;

    try {
      take.stream = await navigator.mediaDevices.getUserMedia({ audio: true });
      if (abandoned()) {
        releaseMicrophone(take.stream);
        return;
      }
      publish({ stream: take.stream });

      const capture = await createAudioCapture(take.stream, {
        onChunk: (chunk) => take.chunks.push(chunk),
        onStop: () => finish(take),
      });
      take.capture = capture;
      if (!abandoned()) await capture.start();
      if (abandoned()) {
        capture.discard();
        releaseMicrophone(take.stream);
        return;
      }
      take.phase = 'recording';
      publish({ isRecording: true, recordingId: take.id, restoredElapsed: null });

      take.timer = setTimeout(() => {
        if (active !== take || !capture.recording) return;
        halt(take, capture);
        onAutoStop?.();
      }, limitSeconds * 1000);
    } catch (error) {
      console.error('Error starting recording:', error);
      take.capture?.discard();
      releaseMicrophone(take.stream);
      pending = pending.filter((other) => other !== take);
      release(take);
      settlePhase();
    }
  }

  function stopRecording() {
    const capture = active?.capture;
    if (active?.phase !== 'recording' || !capture?.recording) return;
    halt(active, capture);
  }

  function cancelRecording() {
    pending = [];
    const take = active;
    if (take?.capture?.recording) halt(take, take.capture);
    // Still waiting for the microphone or the capture: the start is abandoned, not begun later.
    else if (take) release(take);
    publish({ audioBlob: null, audioBlobId: null });
  }

  function cancelStart() {
    const take = active;
    if (take?.phase !== 'acquiring') return;
    pending = pending.filter((other) => other !== take);
    release(take);
    settlePhase();
    // Older takes no longer wait for this one.
    drain();
  }

  function clearRecording() {
    publish({ audioBlob: null, audioBlobId: null });
  }

  function restoreRecording(audio: Blob, elapsedSeconds: number) {
    if (active || pending.length > 0 || snapshot.audioBlob !== null) return null;
    lastId += 1;
    publish({ recordingId: lastId, audioBlob: audio, audioBlobId: lastId, restoredElapsed: elapsedSeconds });
    return lastId;
  }

  function abandon() {
    // The active take is always among the pending ones; cancelled takes release their own microphone.
    for (const take of pending) {
      clearTimeout(take.timer);
      take.releaseFrames();
      take.capture?.discard();
      releaseMicrophone(take.stream);
    }
    pending = [];
    active = null;
    publish({ isRecording: false, stream: null });
  }

  return {
    getSnapshot: () => snapshot,
    subscribe(listener) {
      listeners.add(listener);
      return () => listeners.delete(listener);
    },
    startRecording,
    stopRecording,
    cancelRecording,
    cancelStart,
    clearRecording,
    restoreRecording,
    abandon,
  };
}
