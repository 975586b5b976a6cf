import { holdSessionAudio, sessionAudioContext } from './sessionAudio';
import { openStreamInput } from './streamInput';

/** A file of the page's own origin: the shell's policy refuses worklets from blob: URLs. */
const WORKLET_URL = `${import.meta.env.BASE_URL}recorder/pcm-capture.worklet.js`;
const PROCESSOR_NAME = 'pcm-capture';

/** The microphone's samples, mixed down to mono, handed to the page in batches. */
export interface PcmTap {
  /** The rate of every sample delivered (the engine may not honour the rate asked for). */
  readonly sampleRate: number;
  /** Starts delivering; batches follow one another without gaps. */
  start(onBatch: (samples: Float32Array<ArrayBuffer>) => void): void;
  /** Resolves once the samples rendered before the call have been delivered; nothing follows them. */
  flush(): Promise<void>;
  /** Stops delivering and lets the shared context rest; nothing is closed. */
  close(): void;
}

/** One render quantum's samples and the context frame where they end, or the answer to 'flush'. */
type WorkletMessage = { end: number; samples: Float32Array<ArrayBuffer> } | 'flushed';

/** 20 ms, one Opus frame: the encoder keeps up with the speech, and at a stop at most this is left. */
const BATCH_SECONDS = 0.02;

let workletLoaded: Promise<void> | null = null;

/** Loads the capture worklet into the page's audio context, once per page (a failure is tried again). */
export function loadPcmWorklet(): Promise<void> {
  workletLoaded ??= sessionAudioContext()
    .audioWorklet.addModule(WORKLET_URL)
    .catch((error: unknown) => {
      workletLoaded = null;
      throw error;
    });
  return workletLoaded;
}

export async function openPcmTap(stream: MediaStream): Promise<PcmTap> {
  await loadPcmWorklet();
  const context = sessionAudioContext();
  const input = openStreamInput(stream);
  let node: AudioWorkletNode;
  try {
    node = new AudioWorkletNode(context, PROCESSOR_NAME, {
      numberOfInputs: 1,
      numberOfOutputs: 1,
      outputChannelCount: [1],
      // Web Audio mixes any microphone layout down to the one channel that is encoded.
      channelCount: 1,
      channelCountMode: 'explicit',
      channelInterpretation: 'speakers',
    });
  } catch (error) {
    input.release();
    throw error;
  }
  let hold: ReturnType<typeof holdSessionAudio> | null = null;
  let deliver: ((samples: Float32Array<ArrayBuffer>) => void) | null = null;
  const batch = new Float32Array(Math.round(context.sampleRate * BATCH_SECONDS));
  let filled = 0;
  // The context frame up to which the audio thread's samples have arrived here.
  let arrivedUpTo = 0;
  // A flush under way: the frame it waits for and how it resolves.
  let flushing: { upTo: number; done: () => void } | null = null;

  function take(samples: Float32Array<ArrayBuffer>) {
    for (let offset = 0; offset < samples.length;) {
      const count = Math.min(samples.length - offset, batch.length - filled);
      batch.set(samples.subarray(offset, offset + count), filled);
      filled += count;
      offset += count;
      if (filled === batch.length) passBatch();
    }
  }
  function passBatch() {
    if (filled === 0) return;
    const samples = batch.slice(0, filled);
    filled = 0;
    deliver?.(samples);
  }
  // Hands over the part batch and delivers nothing more: later samples belong to no recording.
  function endDelivery() {
    passBatch();
    deliver = null;
    const done = flushing?.done;
    flushing = null;
    done?.();
  }

  return {
    sampleRate: context.sampleRate,
    start(onBatch) {
      deliver = onBatch;
      node.port.onmessage = ({ data }: MessageEvent<WorkletMessage>) => {
        if (deliver === null) return;
        if (data !== 'flushed') {
          take(data.samples);
          arrivedUpTo = data.end;
        }
        if (data === 'flushed' || (flushing && arrivedUpTo >= flushing.upTo)) endDelivery();
      };
      input.connect(node);
      // The node's output is silent; the connection keeps it in the rendered graph in every engine.
      node.connect(context.destination);
      hold = holdSessionAudio();
    },
    flush() {
      // A context that never ran holds nothing, and its audio thread would not answer.
      if (hold === null || context.state !== 'running') {
        endDelivery();
        return Promise.resolve();
      }
      // Everything rendered before now, which the audio thread has posted already (its messages run
      // ahead of the context's clock); its answer to 'flush', which also ends its delivery, bounds the wait.
      const upTo = Math.floor(context.currentTime * context.sampleRate);
      const flushed = new Promise<void>((resolve) => {
        flushing = { upTo, done: resolve };
      });
      node.port.postMessage('flush');
      if (arrivedUpTo >= upTo) endDelivery();
      return flushed;
    },
    close() {
      node.port.onmessage = null;
      endDelivery();
      input.release();
      node.disconnect();
      hold?.release();
      hold = null;
    },
  };
}
