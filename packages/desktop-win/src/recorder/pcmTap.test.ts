// @vitest-environment node
import { readFileSync } from 'node:fs';
import { runInNewContext } from 'node:vm';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { fakeStream } from './testing/fakeMedia';

// The page's context and the loaded worklet live as long as their modules: each test loads afresh.
let openPcmTap: typeof import('./pcmTap').openPcmTap;

const inputs = vi.hoisted(() => ({
  opened: [] as { connect: ReturnType<typeof vi.fn>; release: ReturnType<typeof vi.fn> }[],
}));
vi.mock('./streamInput', () => ({
  openStreamInput: () => {
    const input = { ready: Promise.resolve(), connect: vi.fn(), release: vi.fn() };
    inputs.opened.push(input);
    return input;
  },
}));

/** The page's end of a node's port: what it posted, and whether it was closed. */
class FakePort {
  readonly posted: unknown[] = [];
  onmessage: ((event: MessageEvent) => void) | null = null;
  closed = false;
  postMessage(message: unknown) {
    if (this.closed) return;
    this.posted.push(message);
    // The processor answers a flush at once: nothing is held.
    if (message === 'flush') queueMicrotask(() => this.onmessage?.({ data: 'flushed' } as MessageEvent));
  }
  close() {
    this.closed = true;
  }
}

class FakeWorkletNode {
  static made: FakeWorkletNode[] = [];
  readonly port = new FakePort();
  readonly disconnect = vi.fn();
  readonly connect = vi.fn();
  constructor() {
    FakeWorkletNode.made.push(this);
  }
}

class FakeAudioContext extends EventTarget {
  static instance: FakeAudioContext;
  state: AudioContextState = 'suspended';
  readonly sampleRate = 48_000;
  readonly destination = {};
  readonly audioWorklet = { addModule: vi.fn(async () => undefined) };
  readonly resume = vi.fn(async () => {
    this.state = 'running';
    this.dispatchEvent(new Event('statechange'));
  });
  readonly suspend = vi.fn(async () => {
    this.state = 'suspended';
    this.dispatchEvent(new Event('statechange'));
  });
  constructor() {
    super();
    FakeAudioContext.instance = this;
  }
}

beforeEach(async () => {
  vi.resetModules();
  inputs.opened = [];
  FakeWorkletNode.made = [];
  vi.stubGlobal('AudioContext', FakeAudioContext);
  vi.stubGlobal('AudioWorkletNode', FakeWorkletNode);
  ({ openPcmTap } = await import('./pcmTap'));
});
afterEach(() => vi.unstubAllGlobals());

const settled = () => new Promise((resolve) => setTimeout(resolve, 0));

describe('a closed tap leaves nothing of its take behind', () => {
  it.each<[string, ('start' | 'flush')[], string[]]>([
    ['after a flushed take', ['start', 'flush'], ['flush', 'end']],
    ['after a take that ended unflushed', ['start'], ['end']],
    ['when it never started (an abandoned start)', [], ['end']],
  ])('%s', async (_, steps, messages) => {
    const tap = await openPcmTap(fakeStream());
    if (steps.includes('start')) await tap.start(() => undefined);
    if (steps.includes('flush')) await tap.flush();
    tap.close();
    tap.close();
    await settled();

    const [node] = FakeWorkletNode.made;
    // The processor is told to stop and the port is closed: an open port is never collected.
    expect(node!.port.posted).toEqual(messages);
    expect(node!.port.closed).toBe(true);
    expect(node!.port.onmessage).toBeNull();
    expect(node!.disconnect).toHaveBeenCalledTimes(1);
    expect(inputs.opened[0]!.release).toHaveBeenCalledTimes(1);
    // With its last holder gone the shared context rests again.
    expect(FakeAudioContext.instance.state).toBe('suspended');
  });
});

/** The audio thread's half, run with stand-ins for the worklet scope's globals. */
type Processor = new () => { port: FakePort; process(inputs: Float32Array[][]): boolean };
function loadProcessor() {
  const registered: { processor?: Processor } = {};
  class AudioWorkletProcessor {
    readonly port = new FakePort();
  }
  const source = readFileSync(new URL('../../public/recorder/pcm-capture.worklet.js', import.meta.url), 'utf8');
  runInNewContext(source, {
    AudioWorkletProcessor,
    Float32Array,
    Math,
    registerProcessor: (_name: string, processor: Processor) => (registered.processor = processor),
  });
  if (!registered.processor) throw new Error('the worklet registered no processor');
  const processor = new registered.processor();
  const tell = (message: string) => processor.port.onmessage?.({ data: message } as MessageEvent);
  return { processor, tell };
}

describe('the capture processor', () => {
  const quantum = () => [[new Float32Array(128).fill(0.5)]];

  it('keeps processing while it records, and stops once flushed, after the held samples and "flushed"', () => {
    const { processor, tell } = loadProcessor();
    expect(processor.process(quantum())).toBe(true);
    tell('flush');
    expect(
      processor.port.posted.map((message: unknown) => (message instanceof Float32Array ? message.length : message)),
    ).toEqual([128, 'flushed']);
    // false lets the engine drop the processor and its node once the page has let them go.
    expect(processor.process(quantum())).toBe(false);
  });

  it('stops and closes its port when the page lets the tap go unflushed', () => {
    const { processor, tell } = loadProcessor();
    processor.process(quantum());
    tell('end');
    expect(processor.port.closed).toBe(true);
    expect(processor.port.posted).toEqual([]);
    expect(processor.process(quantum())).toBe(false);
  });
});
