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
/** How long a stop waits for the samples the audio thread still holds (100 ms of them at most). */
const FLUSH_BOUND_MS = 1_000;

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
  /** Stops delivering and lets the shared context rest; nothing is closed. */
  close(): void;
}

type WorkletMessage = { take: number } & ({ samples: Float32Array<ArrayBuffer> } | { flushed: true });

/** A capture node of the page's context, and whether a take uses it now. */
interface CaptureNode {
  readonly node: AudioWorkletNode;
  busy: boolean;
  /** The take using the node hears its messages here; the port's own handler is set once. */
  onMessage: ((message: WorkletMessage) => void) | null;
}

/**
 * Every capture node made so far, reused take after take: WebKit keeps each worklet node, with its
 * processor and buffers, until the context closes, and the page's context never does. There are as
 * many as takes ever ran at once (one handing over while the next starts).
 */
const captureNodes: CaptureNode[] = [];
let lastTake = 0;

function freeCaptureNode(context: AudioContext): CaptureNode {
  let free = captureNodes.find((candidate) => !candidate.busy);
  if (!free) {
    const node = new AudioWorkletNode(context, PROCESSOR_NAME, {
      numberOfInputs: 1,
      numberOfOutputs: 1,
      outputChannelCount: [1],
      // Web Audio mixes any microphone layout down to the one channel that is encoded.
      channelCount: 1,
      channelCountMode: 'explicit',
      channelInterpretation: 'speakers',
    });
    // The node's output is silent; the connection keeps it in the rendered graph in every engine.
    node.connect(context.destination);
    const made: CaptureNode = { node, busy: false, onMessage: null };
    node.port.onmessage = ({ data }: MessageEvent<WorkletMessage>) => made.onMessage?.(data);
    free = made;
    captureNodes.push(free);
  }
  free.busy = true;
  return free;
}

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
  let capture: CaptureNode;
  try {
    capture = freeCaptureNode(context);
  } catch (error) {
    input.release();
    throw error;
  }
  const { node } = capture;
  const take = ++lastTake;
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
      // What an earlier take of this node still sends is not this take's.
      capture.onMessage = (data) => {
        if (data.take !== take) return;
        if ('samples' in data) onBatch(data.samples);
        else onFlushed?.();
      };
      node.port.postMessage({ start: take });
      input.connect(node);
    },
    flush() {
      // A context that never ran holds nothing, and its audio thread would not answer.
      if (hold === null || context.state !== 'running') return Promise.resolve();
      return new Promise<void>((resolve) => {
        // An audio thread that does not answer costs the take its last batch, not the whole take.
        const bound = setTimeout(resolve, FLUSH_BOUND_MS);
        onFlushed = () => {
          clearTimeout(bound);
          resolve();
        };
        node.port.postMessage({ flush: take });
      });
    },
    close() {
      if (closed) return;
      closed = true;
      node.port.postMessage({ stop: take });
      capture.onMessage = null;
      onFlushed?.();
      input.release();
      capture.busy = false;
      hold?.release();
      hold = null;
    },
  };
}
