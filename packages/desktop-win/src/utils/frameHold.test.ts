import { afterEach, describe, expect, it, vi } from 'vitest';
import { framesHeld, holdFrames } from './frameHold';

afterEach(() => vi.useRealTimers());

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
