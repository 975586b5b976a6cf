import { holdSessionAudio, sessionAudioContext } from './sessionAudio';
import { openStreamInput } from './streamInput';

/** A file of the page's own origin: the shell's policy refuses worklets from blob: URLs. */
const WORKLET_URL = `${import.meta.env.BASE_URL}recorder/pcm-capture.worklet.js`;
const PROCESSOR_NAME = 'pcm-capture';

/** The microphone's samples, mixed down to mono, handed to the page in batches. */
export interface PcmTap {
  /** The rate of every sample delivered (the engine may not honour the rate asked for). */
  readonly sampleRate: number;
  /**
   * Starts delivering; batches follow one another without gaps. Resolves once the context renders
   * (WebKitGTK's resume can take half a second): only from then is the sound delivered.
   */
  start(onBatch: (samples: Float32Array<ArrayBuffer>) => void): Promise<void>;
  /** Resolves once the samples still held by the audio thread have been delivered. */
  flush(): Promise<void>;
  /** Stops delivering and lets the shared context rest; nothing is closed. */
  close(): void;
}

type WorkletMessage = Float32Array<ArrayBuffer> | 'flushed';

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
  let onFlushed: (() => void) | null = null;
  let hold: ReturnType<typeof holdSessionAudio> | null = null;

  return {
    sampleRate: context.sampleRate,
    async start(onBatch) {
      node.port.onmessage = ({ data }: MessageEvent<WorkletMessage>) => {
        if (data === 'flushed') onFlushed?.();
        else onBatch(data);
      };
      input.connect(node);
      // The node's output is silent; the connection keeps it in the rendered graph in every engine.
      node.connect(context.destination);
      hold = holdSessionAudio();
      await hold.running;
    },
    flush() {
      // A context that never ran holds nothing, and its audio thread would not answer.
      if (hold === null || context.state !== 'running') return Promise.resolve();
      return new Promise<void>((resolve) => {
        onFlushed = resolve;
        node.port.postMessage('flush');
      });
    },
    close() {
      node.port.onmessage = null;
      onFlushed?.();
      input.release();
      node.disconnect();
      hold?.release();
      hold = null;
    },
  };
}
