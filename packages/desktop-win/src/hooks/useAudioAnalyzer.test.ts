import { act, cleanup, renderHook } from '@testing-library/react';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { fakeStream } from '../recorder/testing/fakeMedia';
import { RESTING_LEVELS } from '../recorder/levelMeter';
import type { LiveLevels } from './useAudioAnalyzer';

// The page's one audio context lives as long as its module: each test loads a fresh one.
let useAudioAnalyzer: typeof import('./useAudioAnalyzer').useAudioAnalyzer;

/** The part of the webview's audio graph the analyser uses; jsdom has none. */
class FakeAudioContext extends EventTarget {
  static instances: FakeAudioContext[] = [];
  state: AudioContextState = 'suspended';
  readonly destination = { name: 'speakers' };
  readonly resume = vi.fn(async () => this.become('running'));
  readonly suspend = vi.fn(async () => this.become('suspended'));
  readonly close = vi.fn(async () => this.become('closed'));
  analyser = {
    fftSize: 2048,
    smoothingTimeConstant: 0.8,
    get frequencyBinCount() {
      return this.fftSize / 2;
    },
    level: 0,
    connections: [] as unknown[],
    connect: vi.fn(),
    getByteFrequencyData(array: Uint8Array) {
      array.fill(this.level);
    },
  };
  source = {
    connections: [] as unknown[],
    connect: vi.fn((node: unknown) => this.source.connections.push(node)),
    disconnect: vi.fn(() => (this.source.connections = [])),
  };
  /** The element the stream plays through (WebKit's way in; see recorder/streamInput). */
  element: HTMLMediaElement | null = null;

  constructor() {
    super();
    FakeAudioContext.instances.push(this);
  }
  private become(state: AudioContextState) {
    this.state = state;
    this.dispatchEvent(new Event('statechange'));
  }
  get stream() {
    return this.element?.srcObject ?? null;
  }
  createAnalyser() {
    return this.analyser;
  }
  createMediaElementSource(element: HTMLMediaElement) {
    this.element = element;
    return this.source;
  }
}

let frames: Map<number, FrameRequestCallback>;
let nextFrame: number;

/** Runs the display frames the hook asked for, one at a time. */
function runFrames(count: number) {
  for (let i = 0; i < count; i++) {
    const pending = [...frames.entries()];
    frames.clear();
    act(() => pending.forEach(([, callback]) => callback(performance.now())));
  }
}

describe('useAudioAnalyzer', () => {
  beforeEach(async () => {
    vi.resetModules();
    ({ useAudioAnalyzer } = await import('./useAudioAnalyzer'));
    FakeAudioContext.instances = [];
    frames = new Map();
    nextFrame = 1;
    vi.stubGlobal('AudioContext', FakeAudioContext);
    vi.stubGlobal('requestAnimationFrame', (callback: FrameRequestCallback) => {
      frames.set(nextFrame, callback);
      return nextFrame++;
    });
    vi.stubGlobal('cancelAnimationFrame', (id: number) => frames.delete(id));
    // jsdom plays no media.
    vi.spyOn(HTMLMediaElement.prototype, 'play').mockResolvedValue(undefined);
    vi.spyOn(HTMLMediaElement.prototype, 'pause').mockReturnValue(undefined);
  });
  afterEach(() => {
    cleanup();
    vi.unstubAllGlobals();
    vi.restoreAllMocks();
  });

  it('rests without a stream and builds no audio graph', () => {
    const { result } = renderHook(() => useAudioAnalyzer(null));
    expect(result.current.read()).toEqual(RESTING_LEVELS);
    expect(FakeAudioContext.instances).toEqual([]);
  });

  it('listens to the stream through a 256-point analyser that feeds nothing, once per frame', () => {
    const stream = fakeStream();
    let renders = 0;
    const { result } = renderHook(() => {
      renders++;
      return useAudioAnalyzer(stream);
    });
    const [context] = FakeAudioContext.instances;

    expect(context!.stream).toBe(stream);
    expect(context!.resume).toHaveBeenCalledTimes(1);
    expect(context!.analyser).toMatchObject({ fftSize: 256, smoothingTimeConstant: 0.9 });
    expect(context!.source.connections).toEqual([context!.analyser]);
    expect(context!.analyser.connect).not.toHaveBeenCalled();

    // The levels are read from a source that keeps its identity; the owner does not draw again per frame.
    const source = result.current;
    const rendersBefore = renders;
    let heard = 0;
    const stopHearing = source.subscribe(() => heard++);
    context!.analyser.level = 255;
    runFrames(1);
    expect(source.read().audioLevel).toBeCloseTo(0.18, 10);
    expect(source.read().frequencyData).toHaveLength(128);
    runFrames(1);
    expect(source.read().audioLevel).toBeCloseTo(0.333, 10);
    expect(heard).toBe(2);
    stopHearing();
    runFrames(1);
    expect(heard).toBe(2);
    expect(renders).toBe(rendersBefore);
    expect(result.current).toBe(source);
  });

  it('releases the graph and rests at once when the stream goes, and starts the next stream from silence', async () => {
    const first = fakeStream();
    const { result, rerender } = renderHook<LiveLevels, { stream: MediaStream | null }>(
      ({ stream }) => useAudioAnalyzer(stream),
      { initialProps: { stream: first } },
    );
    const [context] = FakeAudioContext.instances;
    context!.analyser.level = 255;
    runFrames(5);

    rerender({ stream: null });
    expect(result.current.read()).toEqual(RESTING_LEVELS);
    // Never closed (that stalls WebKit's main thread): suspended until the next stream.
    expect(context!.close).not.toHaveBeenCalled();
    await vi.waitFor(() => expect(context!.state).toBe('suspended'));
    expect(context!.source.disconnect).toHaveBeenCalledTimes(1);
    // The stream goes with the levels: the engine's player for it ends now, not at a collection.
    expect(context!.stream).toBeNull();
    expect(frames.size).toBe(0);

    rerender({ stream: fakeStream() });
    expect(FakeAudioContext.instances).toHaveLength(1);
    await vi.waitFor(() => expect(context!.state).toBe('running'));
    runFrames(1);
    expect(result.current.read().audioLevel).toBeCloseTo(0.18, 10);
  });

  it('swaps sources in the one context when one stream replaces another, and lets it rest when the owner goes', async () => {
    const { rerender, unmount } = renderHook(({ stream }) => useAudioAnalyzer(stream), {
      initialProps: { stream: fakeStream() },
    });
    const second = fakeStream();
    rerender({ stream: second });
    const [context] = FakeAudioContext.instances;
    expect(FakeAudioContext.instances).toHaveLength(1);
    expect(context!.stream).toBe(second);
    expect(context!.source.disconnect).toHaveBeenCalledTimes(1);

    unmount();
    expect(context!.source.disconnect).toHaveBeenCalledTimes(2);
    expect(context!.close).not.toHaveBeenCalled();
    await vi.waitFor(() => expect(context!.state).toBe('suspended'));
    expect(frames.size).toBe(0);
  });

  it('rests and lets the context rest when the stream cannot be listened to', async () => {
    const warn = vi.spyOn(console, 'warn').mockImplementation(() => undefined);
    vi.spyOn(FakeAudioContext.prototype, 'createMediaElementSource').mockImplementation(() => {
      throw new Error('The element has a source node already');
    });

    const { result } = renderHook(() => useAudioAnalyzer(fakeStream()));

    expect(result.current.read()).toEqual(RESTING_LEVELS);
    await vi.waitFor(() => expect(FakeAudioContext.instances[0]!.state).toBe('suspended'));
    expect(FakeAudioContext.instances[0]!.close).not.toHaveBeenCalled();
    expect(frames.size).toBe(0);
    expect(warn).toHaveBeenCalledWith(
      '[AudioAnalyzer] Live levels unavailable:',
      'The element has a source node already',
    );
  });
});
