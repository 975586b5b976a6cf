import { RECORDING_MIME_TYPE, type AudioCapture, type AudioCaptureEvents } from './capture';
import { createMediaRecorderCapture } from './mediaRecorderCapture';

/**
 * Chooses the engine: the webview's own MediaRecorder where it writes WebM (Chromium), otherwise
 * Opus from WebCodecs muxed into WebM by us (WebKitGTK, whose MediaRecorder writes only MP4). The
 * second engine and its muxer load only now, so the main bundle does not carry them.
 */
function writesWebm(): boolean {
  return typeof MediaRecorder !== 'undefined' && MediaRecorder.isTypeSupported(RECORDING_MIME_TYPE);
}

/**
 * Loads the engine the next take will use, so the first take of a session captures from the click
 * rather than after the capture path has loaded. Never rejects; nothing is recorded.
 */
export async function prepareAudioCapture(): Promise<void> {
  // Without WebCodecs there is no second engine to load (a take reports that itself).
  if (writesWebm() || typeof AudioEncoder === 'undefined') return;
  const { prepareWebCodecsCapture } = await import('./webCodecsCapture');
  await prepareWebCodecsCapture();
}

export async function createAudioCapture(stream: MediaStream, events: AudioCaptureEvents): Promise<AudioCapture> {
  if (writesWebm()) {
    return createMediaRecorderCapture(stream, events);
  }
  const { createWebCodecsCapture } = await import('./webCodecsCapture');
  return createWebCodecsCapture(stream, events);
}
