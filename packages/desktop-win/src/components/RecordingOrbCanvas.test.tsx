import '@testing-library/jest-dom/vitest';
import { act, cleanup, render, screen } from '@testing-library/react';
import userEvent from '@testing-library/user-event';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { RecordingOrbCanvas, type RecordingOrbProps } from './RecordingOrbCanvas';
import { RecordingOrbWrapper } from './RecordingOrbWrapper';
import { holdFrames } from '../utils/frameHold';

/** A 2D context that only counts what is drawn (jsdom has no canvas). */
function fakeContext() {
  const calls: string[] = [];
  const ctx = new Proxy<Record<string | symbol, unknown>>(
    {},
    {
      get(target, key) {
        if (key in target) return target[key];
        return () => {
          calls.push(String(key));
          return { addColorStop: () => undefined };
        };
      },
      set(target, key, value) {
        target[key] = value;
        return true;
      },
    },
  );
  return { ctx, calls };
}

let frames: Map<number, FrameRequestCallback>;
let nextFrame: number;
let drawn: ReturnType<typeof fakeContext>;
let hidden: boolean;
let reducedMotion: { matches: boolean; listeners: Set<() => void> } | null;

function setHidden(value: boolean) {
  hidden = value;
  act(() => {
    document.dispatchEvent(new Event('visibilitychange'));
  });
}

/** Runs the frame callbacks that are waiting, as the display would at `now`. */
function runFrames(now: number) {
  const waiting = [...frames.values()];
  frames.clear();
  act(() => waiting.forEach((callback) => callback(now)));
}

beforeEach(() => {
  frames = new Map();
  nextFrame = 1;
  hidden = false;
  reducedMotion = null;
  drawn = fakeContext();
  vi.spyOn(HTMLCanvasElement.prototype, 'getContext').mockImplementation(
    () => drawn.ctx as unknown as CanvasRenderingContext2D,
  );
  vi.spyOn(document, 'hidden', 'get').mockImplementation(() => hidden);
  vi.stubGlobal(
    'requestAnimationFrame',
    vi.fn((callback: FrameRequestCallback) => {
      frames.set(nextFrame, callback);
      return nextFrame++;
    }),
  );
  vi.stubGlobal(
    'cancelAnimationFrame',
    vi.fn((id: number) => frames.delete(id)),
  );
  vi.stubGlobal(
    'matchMedia',
    vi.fn((query: string) => ({
      media: query,
      get matches() {
        return reducedMotion?.matches ?? false;
      },
      addEventListener: (_type: string, listener: () => void) => reducedMotion?.listeners.add(listener),
      removeEventListener: (_type: string, listener: () => void) => reducedMotion?.listeners.delete(listener),
    })),
  );
});

afterEach(() => {
  cleanup();
  vi.restoreAllMocks();
  vi.unstubAllGlobals();
});

function renderOrb(props: Partial<RecordingOrbProps> = {}) {
  const onClick = vi.fn();
  const all: RecordingOrbProps = { state: 'idle', onClick, ...props };
  const view = render(<RecordingOrbCanvas {...all} />);
  return {
    ...view,
    onClick,
    rerenderWith: (next: Partial<RecordingOrbProps>) => view.rerender(<RecordingOrbCanvas {...all} {...next} />),
  };
}

describe('RecordingOrbCanvas picture', () => {
  it('requests no frames and sets no timers while idle and hidden, and starts when shown', () => {
    const setTimeoutSpy = vi.spyOn(globalThis, 'setTimeout');
    const setIntervalSpy = vi.spyOn(globalThis, 'setInterval');
    hidden = true;
    renderOrb({ state: 'idle' });

    expect(requestAnimationFrame).not.toHaveBeenCalled();
    expect(setTimeoutSpy).not.toHaveBeenCalled();
    expect(setIntervalSpy).not.toHaveBeenCalled();
    expect(drawn.calls).not.toContain('clearRect');

    setHidden(false);
    expect(frames.size).toBe(1);
    runFrames(1000);
    expect(drawn.calls).toContain('clearRect');
  });

  it('animates once per display frame while recording and stops asking when hidden or unmounted', () => {
    const view = renderOrb({ state: 'recording', audioLevel: 1, bassLevel: 1, midLevel: 1, trebleLevel: 1 });
    for (let frame = 0; frame < 5; frame++) {
      expect(frames.size).toBe(1);
      runFrames(1000 + frame * 16.7);
    }
    expect(drawn.calls.filter((call) => call === 'clearRect')).toHaveLength(5);
    // Stars use additive compositing.
    expect(drawn.ctx.globalCompositeOperation).toBe('lighter');

    setHidden(true);
    expect(frames.size).toBe(0);
    setHidden(false);
    expect(frames.size).toBe(1);
    view.unmount();
    expect(frames.size).toBe(0);
  });

  it('reads a live level source on each frame it draws, and not while the frames are held', () => {
    const read = vi.fn(() => ({ audioLevel: 0.5, bassLevel: 0.4, midLevel: 0.3, trebleLevel: 0.2 }));
    renderOrb({ state: 'recording', audioLevel: 1, liveLevels: { read } });
    for (let frame = 0; frame < 3; frame++) runFrames(1000 + frame * 16.7);
    expect(read).toHaveBeenCalledTimes(3);
    const release = holdFrames();
    runFrames(1100);
    expect(read).toHaveBeenCalledTimes(3);
    release();
  });

  it('draws nothing while a hand-over holds the frames, and goes on where it stopped', () => {
    renderOrb({ state: 'processing' });
    const release = holdFrames();
    for (let frame = 0; frame < 3; frame++) runFrames(1000 + frame * 16.7);
    expect(drawn.calls).not.toContain('clearRect');
    expect(frames.size).toBe(1);
    release();
    runFrames(1050);
    expect(drawn.calls.filter((call) => call === 'clearRect')).toHaveLength(1);
  });

  it('sizes the canvas in device pixels and draws in CSS pixels', () => {
    vi.stubGlobal('devicePixelRatio', 2);
    const { container } = renderOrb();
    const canvas = container.querySelector('canvas')!;
    expect([canvas.width, canvas.height]).toEqual([720, 720]);
    expect(canvas.style.width).toBe('360px');
    expect(drawn.calls).toContain('setTransform');
    expect(canvas).toHaveAttribute('aria-hidden', 'true');
  });

  it('with reduced motion draws one still frame per state and asks for no frames', () => {
    reducedMotion = { matches: true, listeners: new Set() };
    const view = renderOrb({ state: 'idle' });
    expect(requestAnimationFrame).not.toHaveBeenCalled();
    expect(drawn.calls.filter((call) => call === 'clearRect')).toHaveLength(1);

    view.rerenderWith({ state: 'recording', audioLevel: 0.8 });
    view.rerenderWith({ state: 'recording', audioLevel: 0.3 });
    expect(drawn.calls.filter((call) => call === 'clearRect')).toHaveLength(2);
    expect(requestAnimationFrame).not.toHaveBeenCalled();

    // The system setting changes back: the picture moves again.
    reducedMotion.matches = false;
    act(() => reducedMotion!.listeners.forEach((listener) => listener()));
    expect(frames.size).toBe(1);
  });
});

describe('RecordingOrbCanvas button', () => {
  it('starts by click and by keyboard at rest, showing the logo', async () => {
    const user = userEvent.setup();
    const { onClick } = renderOrb({ state: 'idle' });
    const button = screen.getByRole('button', { name: 'Start recording' });
    expect(screen.getByRole('img', { name: 'Quorvane' })).toHaveAttribute('src', '/images/logo-main.png');

    await user.click(button);
    button.focus();
    await user.keyboard('{Enter}');
    await user.keyboard(' ');
    expect(onClick).toHaveBeenCalledTimes(3);
  });

  it.each([
    [9, '0:09'],
    [65, '1:05'],
  ])('while recording is named "Stop recording" and shows %s seconds as %s', async (elapsed, label) => {
    const user = userEvent.setup();
    const { onClick } = renderOrb({ state: 'recording', elapsed });
    const button = screen.getByRole('button', { name: 'Stop recording' });
    expect(button).toHaveTextContent(label);
    await user.click(button);
    expect(onClick).toHaveBeenCalledOnce();
  });

  it.each([
    ['processing', { state: 'processing' as const }, 'cursor-wait'],
    ['disabled at rest', { state: 'idle' as const, disabled: true }, 'opacity-40'],
  ])('ignores clicks while %s', async (_case, props, look) => {
    const user = userEvent.setup();
    const { onClick } = renderOrb(props);
    const button = screen.getByRole('button', { name: 'Start recording' });
    expect(button).toBeDisabled();
    expect(button).toHaveClass(look);
    expect(button).not.toHaveClass('hover:scale-[1.03]');
    await user.click(button);
    expect(onClick).not.toHaveBeenCalled();
    // The picture keeps moving all the same.
    expect(frames.size).toBe(1);
  });

  it('shows the spinner while processing, in place of the logo', () => {
    const { container } = renderOrb({ state: 'processing' });
    expect(screen.queryByRole('img')).toBeNull();
    expect(container.querySelector('button .animate-spin')).not.toBeNull();
  });

  it('is placed by the wrapper with the same inputs', async () => {
    const user = userEvent.setup();
    const onClick = vi.fn();
    render(<RecordingOrbWrapper state="recording" elapsed={61} onClick={onClick} />);
    const button = screen.getByRole('button', { name: 'Stop recording' });
    expect(button).toHaveTextContent('1:01');
    await user.click(button);
    expect(onClick).toHaveBeenCalledOnce();
  });
});
