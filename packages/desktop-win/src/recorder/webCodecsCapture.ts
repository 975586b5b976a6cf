import type { AudioCapture, AudioCaptureEvents } from './capture';
import { createOpusWebmEncoder, opusConfig, type OpusWebmEncoder } from './opusWebmEncoder';
import { openPcmTap } from './pcmTap';

/** Opus's own rate; the audio context resamples the microphone to it. */
const SAMPLE_RATE = 48_000;

/**
 * Records where MediaRecorder cannot write WebM: the microphone's samples come from an audio worklet,
 * WebCodecs encodes them to Opus and the muxer writes the WebM file, delivered as one chunk at the stop.
 */
export async function createWebCodecsCapture(stream: MediaStream, events: AudioCaptureEvents): Promise<AudioCapture> {
  const supported =
    typeof AudioEncoder !== 'undefined' && (await AudioEncoder.isConfigSupported(opusConfig(SAMPLE_RATE))).supported;
  if (!supported) throw new Error('This webview can record neither audio/webm nor Opus');

  let state: 'ready' | 'recording' | 'stopping' | 'ended' = 'ready';
  const tap = await openPcmTap(stream, SAMPLE_RATE);
  let encoder: OpusWebmEncoder;
  try {
    encoder = await createOpusWebmEncoder(tap.sampleRate, (error) => fail(error));
  } catch (error) {
    tap.close();
    throw error;
  }

  function release() {
    state = 'ended';
    tap.close();
    encoder.close();
  }
  function end(recording: Blob | null) {
    if (state === 'ended') return;
    release();
    if (recording) events.onChunk(recording);
    events.onStop();
  }
  function fail(error: unknown) {
    if (state === 'ended') return;
    console.error('[recorder] Opus recording failed:', error);
    end(null);
  }

  return {
    get recording() {
      return state === 'recording';
    },
    start() {
      tap.start((samples) => encoder.encode(samples));
      state = 'recording';
    },
    stop() {
      if (state !== 'recording') return;
      state = 'stopping';
      void (async () => {
        try {
          await tap.flush();
          const recording = await encoder.finish();
          if (!recording) console.warn('[recorder] The recording holds no audio');
          end(recording);
        } catch (error) {
          fail(error);
        }
      })();
    },
    discard: release,
  };
}
