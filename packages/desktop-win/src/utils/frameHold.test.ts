import { afterEach, describe, expect, it, vi } from 'vitest';
import { framesHeld, holdFrames } from './frameHold';

afterEach(() => {
  vi.useRealTimers();
  vi.unstubAllGlobals();
  Reflect.deleteProperty(document, 'getAnimations');
});

describe('frame holds', () => {
  it('hold the frames while any hold stands, each ended once', () => {
    const first = holdFrames();
    const second = holdFrames();
    first();
    first();
    expect(framesHeld()).toBe(true);
    second();
    expect(framesHeld()).toBe(false);
  });

  it('end by themselves when their work never reports back', () => {
    vi.useFakeTimers();
    holdFrames(1000);
    vi.advanceTimersByTime(999);
    expect(framesHeld()).toBe(true);
    vi.advanceTimersByTime(1);
    expect(framesHeld()).toBe(false);
  });
});

/** A CSS animation as the holds see it: its play state, paused and played again. */
class FakeAnimation {
  constructor(public playState: AnimationPlayState) {}
  pause = vi.fn(() => {
    this.playState = 'paused';
  });
  play = vi.fn(() => {
    this.playState = 'running';
  });
}

describe('frame holds and the page animations', () => {
  function page(animations: FakeAnimation[]) {
    const frames: FrameRequestCallback[] = [];
    vi.stubGlobal('requestAnimationFrame', (callback: FrameRequestCallback) => frames.push(callback));
    // jsdom animates nothing: the page's list is given here.
    Object.defineProperty(document, 'getAnimations', { value: () => animations, configurable: true });
    const nextFrame = () => frames.splice(0).forEach((callback) => callback(performance.now()));
    return { nextFrame };
  }

  it('pause the running ones from the next frame until the last hold ends', () => {
    const spinner = new FakeAnimation('running');
    const ended = new FakeAnimation('finished');
    const { nextFrame } = page([spinner, ended]);
    const first = holdFrames();
    // The frame that shows the change the held work made still draws it as it starts.
    expect(spinner.pause).not.toHaveBeenCalled();
    nextFrame();
    const second = holdFrames();
    nextFrame();
    expect(spinner.pause).toHaveBeenCalledTimes(1);
    expect(ended.pause).not.toHaveBeenCalled();
    first();
    expect(spinner.playState).toBe('paused');
    second();
    expect(spinner.playState).toBe('running');
    expect(ended.play).not.toHaveBeenCalled();
  });

  it('leave alone what a hold ended before its frame came, and what the page ended meanwhile', () => {
    const spinner = new FakeAnimation('running');
    const dropped = new FakeAnimation('running');
    const { nextFrame } = page([spinner, dropped]);
    holdFrames()();
    nextFrame();
    expect(spinner.pause).not.toHaveBeenCalled();

    const release = holdFrames();
    nextFrame();
    // The element went away with its animation while the hold stood.
    dropped.playState = 'idle';
    release();
    expect(spinner.playState).toBe('running');
    expect(dropped.play).not.toHaveBeenCalled();
  });
});
