import { holdSessionAudio, sessionAudioContext } from './sessionAudio';
import { openStreamInput } from './streamInput';

/** A file of the page's own origin: the shell's policy refuses worklets from blob: URLs. */
const WORKLET_URL = `${import.meta.env.BASE_URL}recorder/pcm-capture.worklet.js`;
const PROCESSOR_NAME = 'pcm-capture';
/**
 * How long a take waits for the microphone's sound to reach the tap before it starts regardless (and
 * may then miss its beginning). In WebKitGTK both the context's resume and the microphone's player
 * take a while, more on a loaded machine.
 */
const SOUND_BOUND_MS = 5_000;

/** The microphone's samples, mixed down to mono, handed to the page in batches. */
export interface PcmTap {
  /** The rate of every sample delivered (the engine may not honour the rate asked for). */
  readonly sampleRate: number;
  /**
   * Starts delivering; batches follow one another without gaps. Resolves once the microphone's sound
   * reaches the tap: the context renders and the stream plays into it.
   */
  start(onBatch: (samples: Float32Array<ArrayBuffer>) => void): Promise<void>;
  /** Resolves once the samples still held by the audio thread have been delivered. */
  flush(): Promise<void>;
  /**
   * Stops delivering and lets the node, its processor and their port go; the shared context rests
   * (it is never closed). Later calls do nothing.
   */
  close(): void;
}

type WorkletMessage = Float32Array<ArrayBuffer> | 'flushed';
/** What the page tells the processor through its port: stop for good (a flush goes by its parameter). */
type TapMessage = 'end';
/** The processor's parameter that asks it to deliver what it holds and stop. */
const FLUSH_PARAMETER = 'flush';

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

/** Resolves when `promise` does or `ms` have passed, whichever is first. */
async function withinBound(promise: Promise<unknown>, ms: number): Promise<void> {
  let timer: ReturnType<typeof setTimeout> | undefined;
  const bound = new Promise<void>((resolve) => (timer = setTimeout(resolve, ms)));
  await Promise.race([promise, bound]);
  clearTimeout(timer);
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
  let closed = false;

  return {
    sampleRate: context.sampleRate,
    async start(onBatch) {
      hold = holdSessionAudio();
      // The tap joins once the sound reaches the context, so what it delivers spans the take from its start.
      await withinBound(Promise.all([hold.running, input.ready]), SOUND_BOUND_MS);
      if (closed) return;
      node.port.onmessage = ({ data }: MessageEvent<WorkletMessage>) => {
        if (data === 'flushed') onFlushed?.();
        else onBatch(data);
      };
      input.connect(node);
      // The node's output is silent; the connection keeps it in the rendered graph in every engine.
      node.connect(context.destination);
    },
    flush() {
      // A context that never ran holds nothing, and its audio thread would not answer.
      if (hold === null || context.state !== 'running') return Promise.resolve();
      // A parameter, not a message: the audio thread reads it with the next render quantum, where
      // WebKitGTK handed a message to the processor only tens of milliseconds later.
      const flush = node.parameters.get(FLUSH_PARAMETER);
      if (!flush) return Promise.reject(new Error('The capture worklet has no flush parameter'));
      return new Promise<void>((resolve) => {
        onFlushed = resolve;
        flush.value = 1;
      });
    },
    close() {
      if (closed) return;
      closed = true;
      node.port.onmessage = null;
      // An open port is never collected, and it holds the node, its processor on the audio thread
      // and what they buffer: every take would leave them behind. The processor is told to stop
      // first, for a take that ends unflushed.
      node.port.postMessage('end' satisfies TapMessage);
      node.port.close();
      onFlushed?.();
      input.release();
      node.disconnect();
      hold?.release();
      hold = null;
    },
  };
}
