import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { fakeStream } from './testing/fakeMedia';

// The page's audio context and the elements live as long as their module: each test loads afresh.
let openStreamInput: typeof import('./streamInput').openStreamInput;

/** A source node of the fake context: who it feeds now. */
class FakeSource {
  readonly feeds = new Set<unknown>();
  connect(destination: unknown) {
    this.feeds.add(destination);
  }
  disconnect(destination?: unknown) {
    if (destination === undefined) this.feeds.clear();
    else this.feeds.delete(destination);
  }
}

/** The part of the webview's audio context the inputs use; jsdom has none. */
class FakeAudioContext extends EventTarget {
  static instance: FakeAudioContext;
  state: AudioContextState = 'suspended';
  readonly suspend = vi.fn(async () => undefined);
  readonly elementSources = new Map<HTMLMediaElement, FakeSource>();
  readonly streamSources: FakeSource[] = [];
  constructor() {
    super();
    FakeAudioContext.instance = this;
  }
  createMediaElementSource(element: HTMLMediaElement) {
    const source = new FakeSource();
    this.elementSources.set(element, source);
    return source;
  }
  createMediaStreamSource() {
    const source = new FakeSource();
    this.streamSources.push(source);
    return source;
  }
}

const listener = (name: string) => ({ name }) as unknown as AudioNode;

/** The elements made so far, with what each plays and feeds. */
function elements() {
  return [...FakeAudioContext.instance.elementSources].map(([element, source]) => ({
    stream: element.srcObject,
    paused: element.paused,
    feeds: [...source.feeds],
  }));
}

beforeEach(async () => {
  vi.resetModules();
  ({ openStreamInput } = await import('./streamInput'));
  vi.stubGlobal('AudioContext', FakeAudioContext);
  // jsdom plays nothing; a playing element is one asked to play and not paused since.
  vi.spyOn(HTMLMediaElement.prototype, 'paused', 'get').mockImplementation(function (this: HTMLMediaElement) {
    return !(this as HTMLMediaElement & { playing?: boolean }).playing;
  });
  vi.spyOn(HTMLMediaElement.prototype, 'play').mockImplementation(function (this: HTMLMediaElement) {
    (this as HTMLMediaElement & { playing?: boolean }).playing = true;
    return Promise.resolve();
  });
  vi.spyOn(HTMLMediaElement.prototype, 'pause').mockImplementation(function (this: HTMLMediaElement) {
    (this as HTMLMediaElement & { playing?: boolean }).playing = false;
  });
});
afterEach(() => {
  vi.unstubAllGlobals();
  vi.restoreAllMocks();
});

describe('openStreamInput in WebKit (through a media element)', () => {
  it('serves take after take from one element, and lets each stream go when its listener does', () => {
    for (const take of [1, 2, 3]) {
      const stream = fakeStream();
      const input = openStreamInput(stream);
      input.connect(listener(`tap ${take}`));
      expect(elements()).toEqual([{ stream, paused: false, feeds: [listener(`tap ${take}`)] }]);

      input.release();
      // No stream stays attached: its player (and the microphone's pipeline) ends with the take.
      expect(elements()).toEqual([{ stream: null, paused: true, feeds: [] }]);
    }
  });

  it('shares one element among the listeners of a stream, until the last lets go', () => {
    const stream = fakeStream();
    const levels = openStreamInput(stream);
    levels.connect(listener('levels'));
    const tap = openStreamInput(stream);
    tap.connect(listener('tap'));
    expect(elements()).toEqual([{ stream, paused: false, feeds: [listener('levels'), listener('tap')] }]);

    levels.release();
    levels.release();
    expect(elements()).toEqual([{ stream, paused: false, feeds: [listener('tap')] }]);
    tap.release();
    expect(elements()).toEqual([{ stream: null, paused: true, feeds: [] }]);
  });

  it('gives a stream that starts while another is still heard an element of its own, and reuses both later', () => {
    const handingOver = openStreamInput(fakeStream());
    const next = fakeStream();
    const starting = openStreamInput(next);
    expect(elements()).toHaveLength(2);

    handingOver.release();
    const later = fakeStream();
    const third = openStreamInput(later);
    expect(elements().map(({ stream }) => stream)).toEqual([later, next]);

    starting.release();
    third.release();
    openStreamInput(fakeStream());
    expect(elements()).toHaveLength(2);
  });

  it('is ready once its element plays the stream, or once the play failed', async () => {
    let startPlaying: () => void = () => undefined;
    vi.mocked(HTMLMediaElement.prototype.play).mockImplementationOnce(
      () => new Promise<void>((resolve) => (startPlaying = resolve)),
    );
    const stream = fakeStream();
    const tap = openStreamInput(stream);
    const levels = openStreamInput(stream);
    let ready = 0;
    void Promise.all([tap.ready, levels.ready]).then(() => ready++);
    await Promise.resolve();
    expect(ready).toBe(0);
    startPlaying();
    await vi.waitFor(() => expect(ready).toBe(1));

    vi.spyOn(console, 'warn').mockImplementation(() => undefined);
    vi.mocked(HTMLMediaElement.prototype.play).mockRejectedValueOnce(
      new DOMException('not allowed', 'NotAllowedError'),
    );
    await openStreamInput(fakeStream()).ready;
  });

  it('does not report a play cut short because the stream was let go, but one that fails while heard', async () => {
    const warn = vi.spyOn(console, 'warn').mockImplementation(() => undefined);
    vi.mocked(HTMLMediaElement.prototype.play).mockRejectedValue(new DOMException('interrupted', 'AbortError'));
    openStreamInput(fakeStream()).release();
    await Promise.resolve();
    expect(warn).not.toHaveBeenCalled();

    openStreamInput(fakeStream());
    await vi.waitFor(() =>
      expect(warn).toHaveBeenCalledWith('[recorder] The microphone cannot be listened to:', expect.any(DOMException)),
    );
  });
});

describe('openStreamInput in Chromium (a source node per listener)', () => {
  beforeEach(() => {
    // Client hints: what tells Chromium from WebKit.
    vi.stubGlobal('navigator', { userAgentData: { brands: [] } });
  });

  it('feeds each listener from a source node of its own and disconnects it on release', () => {
    const stream = fakeStream();
    const levels = openStreamInput(stream);
    levels.connect(listener('levels'));
    const tap = openStreamInput(stream);
    tap.connect(listener('tap'));
    const [levelsSource, tapSource] = FakeAudioContext.instance.streamSources;
    expect([...levelsSource!.feeds, ...tapSource!.feeds]).toEqual([listener('levels'), listener('tap')]);
    expect(FakeAudioContext.instance.elementSources.size).toBe(0);

    levels.release();
    expect(levelsSource!.feeds.size).toBe(0);
    expect([...tapSource!.feeds]).toEqual([listener('tap')]);
  });
});
