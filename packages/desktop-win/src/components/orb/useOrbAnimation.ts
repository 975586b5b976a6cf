import { useEffect, useRef, type RefObject } from 'react';
import { framesHeld } from '../../utils/frameHold';
import { drawOrb } from './drawOrb';
import {
  CANVAS_SIZE,
  createStars,
  orbFrame,
  orbLevels,
  SILENT_LEVELS,
  smoothLevels,
  type LevelInput,
  type OrbLevels,
  type OrbState,
} from './orbMath';

interface OrbAnimationInput {
  state: OrbState;
  levels: OrbLevels;
  /** Read on every frame in place of `levels`, when given. */
  liveLevels?: { read: () => LevelInput };
}

const REDUCED_MOTION = '(prefers-reduced-motion: reduce)';

function prefersReducedMotion(): MediaQueryList | null {
  return typeof window.matchMedia === 'function' ? window.matchMedia(REDUCED_MOTION) : null;
}

/**
 * Runs the orb's picture on `canvasRef`: one frame per display frame while the page is visible,
 * nothing at all (no frame request, no timer) while it is hidden. When the system asks for reduced
 * motion the picture stands still: one frame of the current state, drawn again when the state
 * changes. Time, stars and smoothed levels start afresh with each mounting. While work on the way to
 * the next screen holds the frames (`holdFrames`), nothing is drawn.
 */
export function useOrbAnimation(canvasRef: RefObject<HTMLCanvasElement | null>, input: OrbAnimationInput) {
  const latest = useRef(input);
  useEffect(() => {
    latest.current = input;
  });
  const redrawStill = useRef<() => void>(() => undefined);

  useEffect(() => {
    const canvas = canvasRef.current;
    const ctx = canvas?.getContext('2d');
    if (!canvas || !ctx) return;
    const ratio = window.devicePixelRatio || 1;
    canvas.width = Math.round(CANVAS_SIZE * ratio);
    canvas.height = Math.round(CANVAS_SIZE * ratio);
    ctx.setTransform(ratio, 0, 0, ratio, 0, 0);

    const stars = createStars();
    const motion = prefersReducedMotion();
    let t = 0;
    let smoothed: OrbLevels = SILENT_LEVELS;
    let previous: number | null = null;
    let request: number | null = null;
    let stillState: OrbState | null = null;

    const draw = () => {
      const { levels, liveLevels } = latest.current;
      smoothed = smoothLevels(smoothed, liveLevels ? orbLevels(liveLevels.read()) : levels);
      drawOrb(ctx, orbFrame(latest.current.state, t, smoothed, stars), ratio);
    };
    const onFrame = (now: number) => {
      request = null;
      // While a hand-over or an upload holds the frames, the picture waits and its clock with it.
      if (!framesHeld()) {
        t += previous === null ? 0 : (now - previous) / 1000;
        draw();
      }
      previous = now;
      request = requestAnimationFrame(onFrame);
    };
    const still = () => {
      if (document.hidden) return;
      smoothed = SILENT_LEVELS;
      stillState = latest.current.state;
      drawOrb(ctx, orbFrame(stillState, 0, SILENT_LEVELS, stars), ratio);
    };
    const stop = () => {
      if (request !== null) cancelAnimationFrame(request);
      request = null;
      // After a pause the clock continues where it stopped rather than jumping ahead.
      previous = null;
    };
    const update = () => {
      if (document.hidden || motion?.matches) {
        stop();
        if (motion?.matches) still();
      } else if (request === null) {
        stillState = null;
        request = requestAnimationFrame(onFrame);
      }
    };

    redrawStill.current = () => {
      if (motion?.matches && stillState !== latest.current.state) still();
    };
    update();
    document.addEventListener('visibilitychange', update);
    motion?.addEventListener('change', update);
    return () => {
      stop();
      redrawStill.current = () => undefined;
      document.removeEventListener('visibilitychange', update);
      motion?.removeEventListener('change', update);
    };
  }, [canvasRef]);

  useEffect(() => redrawStill.current(), [input.state]);
}
