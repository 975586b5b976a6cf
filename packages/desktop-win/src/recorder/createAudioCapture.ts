import { RECORDING_MIME_TYPE, type AudioCapture, type AudioCaptureEvents } from './capture';
import { createMediaRecorderCapture } from './mediaRecorderCapture';

/**
 * Chooses the engine: the webview's own MediaRecorder where it writes WebM (Chromium), otherwise
 * Opus from WebCodecs muxed into WebM by us (WebKitGTK, whose MediaRecorder writes only MP4). The
 * second engine and its muxer load only now, so the main bundle does not carry them.
 */
export async function createAudioCapture(stream: MediaStream, events: AudioCaptureEvents): Promise<AudioCapture> {
  if (typeof MediaRecorder !== 'undefined' && MediaRecorder.isTypeSupported(RECORDING_MIME_TYPE)) {
    return createMediaRecorderCapture(stream, events);
  }
  const { createWebCodecsCapture } = await import('./webCodecsCapture');
  return createWebCodecsCapture(stream, events);
}
