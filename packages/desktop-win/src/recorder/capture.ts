/** The one container and type every recording is delivered in. */
export const RECORDING_MIME_TYPE = 'audio/webm';

/** What a capture reports to its owner. */
export interface AudioCaptureEvents {
  /** A non-empty piece of the recording; the whole recording arrives as one piece when it stops. */
  onChunk(chunk: Blob): void;
  /** The capture has ended, after a stop or a failure of its own; nothing arrives after this. */
  onStop(): void;
}

/** One recording of a microphone stream into WebM/Opus, whichever engine writes it. */
export interface AudioCapture {
  /** True once `start` has resolved, until `stop` is called or the capture fails. */
  readonly recording: boolean;
  /** Begins recording and resolves once sound is recorded; rejects when the engine cannot. */
  start(): Promise<void>;
  /** Ends the recording; its data and then `onStop` follow. */
  stop(): void;
  /** Releases everything at once and reports nothing more (an abandoned start, an unmount). */
  discard(): void;
}
