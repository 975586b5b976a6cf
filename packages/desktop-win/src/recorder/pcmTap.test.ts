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
  }
  close() {
    this.closed = true;
  }
}

/** The node's flush parameter: the processor answers its raising at once (nothing is held). */
class FakeFlushParam {
  raised = 0;
  constructor(private readonly port: FakePort) {}
  set value(value: number) {
    if (value < 0.5) return;
    this.raised++;
    queueMicrotask(() => this.port.onmessage?.({ data: 'flushed' } as MessageEvent));
  }
}

class FakeWorkletNode {
  static made: FakeWorkletNode[] = [];
  readonly port = new FakePort();
  readonly flush = new FakeFlushParam(this.port);
  readonly parameters = new Map([['flush', this.flush]]);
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
  it.each<[string, ('start' | 'flush')[], number]>([
    ['after a flushed take', ['start', 'flush'], 1],
    ['after a take that ended unflushed', ['start'], 0],
    ['when it never started (an abandoned start)', [], 0],
  ])('%s', async (_, steps, flushes) => {
    const tap = await openPcmTap(fakeStream());
    if (steps.includes('start')) await tap.start(() => undefined);
    if (steps.includes('flush')) await tap.flush();
    tap.close();
    tap.close();
    await settled();

    const [node] = FakeWorkletNode.made;
    // The processor is told to stop and the port is closed: an open port is never collected.
    expect(node!.flush.raised).toBe(flushes);
    expect(node!.port.posted).toEqual(['end']);
    expect(node!.port.closed).toBe(true);
    expect(node!.port.onmessage).toBeNull();
    expect(node!.disconnect).toHaveBeenCalledTimes(1);
    expect(inputs.opened[0]!.release).toHaveBeenCalledTimes(1);
    // With its last holder gone the shared context rests again.
    expect(FakeAudioContext.instance.state).toBe('suspended');
  });
});

/** The audio thread's half, run with stand-ins for the worklet scope's globals. */
type Processor = (new () => {
  port: FakePort;
  process(inputs: Float32Array[][], outputs: Float32Array[][], parameters: Record<string, Float32Array>): boolean;
}) & { parameterDescriptors: { name: string; defaultValue: number; automationRate: string }[] };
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
  // One render quantum with the flush parameter as the engine passes it (one value for a k-rate one).
  const render = (inputs: Float32Array[][], flush = 0) =>
    processor.process(inputs, [[new Float32Array(128)]], { flush: new Float32Array([flush]) });
  return { processor, tell, render, descriptors: registered.processor.parameterDescriptors };
}

describe('the capture processor', () => {
  const quantum = () => [[new Float32Array(128).fill(0.5)]];

  it('declares its flush parameter read once per quantum, off until the page raises it', () => {
    const { descriptors } = loadProcessor();
    expect(descriptors).toEqual([
      expect.objectContaining({ name: 'flush', defaultValue: 0, automationRate: 'k-rate' }),
    ]);
  });

  it.each<[string, number[][], number[]]>([
    // Each row: the quanta rendered before the flush, then the flushing quantum's own samples.
    ['a part batch: the held samples with the flushing quantum, then "flushed"', [[128]], [256]],
    ['nothing held before: the flushing quantum alone', [], [128]],
    ['a full batch on the way: it goes first, the rest follows', Array.from({ length: 7 }, () => [128]), [960, 64]],
  ])('flushes %s', (_, before, batches) => {
    const { processor, render } = loadProcessor();
    for (const [length] of before) expect(render([[new Float32Array(length!).fill(0.5)]])).toBe(true);
    // The quantum that carries the raised parameter still records: the tail is the user's words.
    expect(render(quantum(), 1)).toBe(false);
    expect(
      processor.port.posted.map((message: unknown) => (message instanceof Float32Array ? message.length : message)),
    ).toEqual([...batches, 'flushed']);
    // false lets the engine drop the processor and its node once the page has let them go.
    expect(render(quantum())).toBe(false);
    expect(processor.port.posted.at(-1)).toBe('flushed');
  });

  it('stops and closes its port when the page lets the tap go unflushed', () => {
    const { processor, tell, render } = loadProcessor();
    render(quantum());
    tell('end');
    expect(processor.port.closed).toBe(true);
    expect(processor.port.posted).toEqual([]);
    expect(render(quantum(), 1)).toBe(false);
    expect(processor.port.posted).toEqual([]);
  });
});
