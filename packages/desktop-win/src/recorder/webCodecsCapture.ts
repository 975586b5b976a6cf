import type { AudioCapture, AudioCaptureEvents } from './capture';
import { createOpusWebmEncoder, opusConfig, type OpusWebmEncoder } from './opusWebmEncoder';
import { loadPcmWorklet, openPcmTap } from './pcmTap';
import { SESSION_SAMPLE_RATE, sessionAudioContext } from './sessionAudio';

async function opusSupported(): Promise<boolean> {
  if (typeof AudioEncoder === 'undefined') return false;
  return (await AudioEncoder.isConfigSupported(opusConfig(SESSION_SAMPLE_RATE))).supported === true;
}

/**
 * Loads what the first take would otherwise wait for (about two seconds in WebKitGTK): the audio
 * context, its capture worklet and the encoder's support check. Never rejects.
 */
export async function prepareWebCodecsCapture(): Promise<void> {
  try {
    if (!(await opusSupported())) return;
    sessionAudioContext();
    await loadPcmWorklet();
  } catch (error) {
    // The take itself will try again and report what fails.
    console.warn('[recorder] Could not prepare the capture:', error);
  }
}

/**
 * Records where MediaRecorder cannot write WebM: the microphone's samples come from an audio worklet,
 * WebCodecs encodes them to Opus and the muxer writes the WebM file, delivered as one chunk at the stop.
 */
export async function createWebCodecsCapture(stream: MediaStream, events: AudioCaptureEvents): Promise<AudioCapture> {
  if (!(await opusSupported())) throw new Error('This webview can record neither audio/webm nor Opus');

  let state: 'ready' | 'recording' | 'stopping' | 'ended' = 'ready';
  const tap = await openPcmTap(stream);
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
  // The recording is handed over first; what is released after it costs the review nothing.
  function end(recording: Blob | null) {
    if (state === 'ended') return;
    state = 'ended';
    if (recording) events.onChunk(recording);
    events.onStop();
    release();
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
    async start() {
      await tap.start((samples) => encoder.encode(samples));
      // A discard or a failure while the tap started has ended the capture already.
      if (state === 'ready') state = 'recording';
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
