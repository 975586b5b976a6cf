import { useCallback, useEffect, useRef, useState } from 'react';
import { RECORDING_MIME_TYPE, type AudioCapture } from './recorder/capture';
import { createAudioCapture } from './recorder/createAudioCapture';

/** A recording stops by itself after this long; the application shell passes it on every start. */
export const RECORDING_LIMIT_SECONDS = 60;

export interface AudioRecorder {
  isRecording: boolean;
  /** The last finished recording (`audio/webm`); null at first and after a cancel or a clear. */
  audioBlob: Blob | null;
  /** The live microphone stream while a recording runs. */
  stream: MediaStream | null;
  /** Changes when a recording starts (0 before the first), so a recording that follows another at once is still a new one. */
  recordingId: number;
  /** Never rejects: a failed start is logged and leaves the recorder idle. */
  startRecording(limitSeconds: number, onAutoStop?: () => void): Promise<void>;
  stopRecording(): void;
  cancelRecording(): void;
  clearRecording(): void;
}

/** One start of the recorder, from the microphone request to the capture's stop. */
interface Session {
  readonly id: number;
  stream: MediaStream | null;
  capture: AudioCapture | null;
  chunks: Blob[];
  cancelled: boolean;
  timer: ReturnType<typeof setTimeout> | undefined;
}

function releaseMicrophone(stream: MediaStream | null) {
  stream?.getTracks().forEach((track) => track.stop());
}

/**
 * The one microphone recorder of the client. Every start opens its own session: only the newest
 * session may change the published state, so the late stop of an earlier recording cannot end,
 * publish into or disarm a recording that has started since.
 */
export function useAudioRecorder(): AudioRecorder {
  const [isRecording, setIsRecording] = useState(false);
  const [audioBlob, setAudioBlob] = useState<Blob | null>(null);
  const [stream, setStream] = useState<MediaStream | null>(null);
  const [recordingId, setRecordingId] = useState(0);

  // Set from the moment a start begins until its recording is stopped or the start fails; read
  // synchronously, so a double click opens one microphone stream before any state is published.
  const activeRef = useRef(false);
  // The newest session; it keeps this place until its capture has reported the stop.
  const sessionRef = useRef<Session | null>(null);
  const lastIdRef = useRef(0);

  /** Hands the published state back to idle, when `session` still owns it. */
  const retire = useCallback((session: Session) => {
    if (sessionRef.current !== session) return;
    sessionRef.current = null;
    activeRef.current = false;
    setIsRecording(false);
    setStream(null);
  }, []);

  /** Ends the running capture; its recording is published when the capture reports its stop. */
  const halt = useCallback((session: Session, capture: AudioCapture) => {
    capture.stop();
    clearTimeout(session.timer);
    activeRef.current = false;
    setIsRecording(false);
  }, []);

  const finish = useCallback(
    (session: Session) => {
      clearTimeout(session.timer);
      releaseMicrophone(session.stream);
      const chunks = session.chunks;
      session.chunks = [];
      if (sessionRef.current !== session) return;
      // A recording without any data would only be an empty upload.
      if (!session.cancelled && chunks.length > 0) setAudioBlob(new Blob(chunks, { type: RECORDING_MIME_TYPE }));
      retire(session);
    },
    [retire],
  );

  const startRecording = useCallback(
    async (limitSeconds: number, onAutoStop?: () => void) => {
      if (activeRef.current) return;
      activeRef.current = true;
      const session: Session = {
        id: ++lastIdRef.current,
        stream: null,
        capture: null,
        chunks: [],
        cancelled: false,
        timer: undefined,
      };
      sessionRef.current = session;
      // A cancel or an unmount while this start waits drops the session; the start then only cleans up.
      const dropped = () => sessionRef.current !== session;

      try {
        session.stream = await navigator.mediaDevices.getUserMedia({ audio: true });
        if (dropped()) return releaseMicrophone(session.stream);
        setStream(session.stream);

        const capture = await createAudioCapture(session.stream, {
          onChunk: (chunk) => session.chunks.push(chunk),
          onStop: () => finish(session),
        });
        session.capture = capture;
        if (dropped()) {
          capture.discard();
          return releaseMicrophone(session.stream);
        }
        capture.start();
        setIsRecording(true);
        setRecordingId(session.id);

        session.timer = setTimeout(() => {
          if (dropped() || !activeRef.current || !capture.recording) return;
          halt(session, capture);
          onAutoStop?.();
        }, limitSeconds * 1000);
      } catch (error) {
        console.error('Error starting recording:', error);
        session.capture?.discard();
        releaseMicrophone(session.stream);
        retire(session);
      }
    },
    [finish, halt, retire],
  );

  const stopRecording = useCallback(() => {
    const session = sessionRef.current;
    const capture = session?.capture;
    if (!session || !capture?.recording || !activeRef.current) return;
    halt(session, capture);
  }, [halt]);

  const cancelRecording = useCallback(() => {
    const session = sessionRef.current;
    if (session) {
      session.cancelled = true;
      const capture = session.capture;
      if (capture?.recording && activeRef.current) halt(session, capture);
      // Still waiting for the microphone or the capture: the start is abandoned, not begun later.
      else if (!capture) retire(session);
    }
    setAudioBlob(null);
  }, [halt, retire]);

  const clearRecording = useCallback(() => setAudioBlob(null), []);

  // Leaving the page's tree must not leave the microphone open.
  useEffect(
    () => () => {
      const session = sessionRef.current;
      if (!session) return;
      sessionRef.current = null;
      activeRef.current = false;
      clearTimeout(session.timer);
      session.capture?.discard();
      releaseMicrophone(session.stream);
    },
    [],
  );

  return {
    isRecording,
    audioBlob,
    stream,
    recordingId,
    startRecording,
    stopRecording,
    cancelRecording,
    clearRecording,
  };
}
