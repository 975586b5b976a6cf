import { RECORDING_MIME_TYPE, type AudioCapture, type AudioCaptureEvents } from './capture';

/** Records with the webview's MediaRecorder, which writes WebM/Opus itself. */
export function createMediaRecorderCapture(stream: MediaStream, events: AudioCaptureEvents): AudioCapture {
  const recorder = new MediaRecorder(stream, { mimeType: RECORDING_MIME_TYPE });
  recorder.ondataavailable = (event) => {
    if (event.data.size > 0) events.onChunk(event.data);
  };
  recorder.onstop = () => events.onStop();
  // The recorder stops by itself after an error and then reports its stop like any other.
  recorder.onerror = (event) => console.error('[recorder] MediaRecorder failed:', event);

  return {
    get recording() {
      return recorder.state === 'recording';
    },
    // No time slice: the whole recording arrives as one chunk when it stops. It records from its
    // start: there is nothing to wait for.
    start: () =>
      new Promise<void>((resolve) => {
        recorder.start();
        resolve();
      }),
    stop: () => recorder.stop(),
    discard: () => {
      recorder.ondataavailable = null;
      recorder.onstop = null;
      recorder.onerror = null;
      if (recorder.state !== 'inactive') recorder.stop();
    },
  };
}
