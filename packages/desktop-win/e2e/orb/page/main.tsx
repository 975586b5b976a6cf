/**
 * The recording orb alone, on the client's style sheet, fed with synthetic levels that change on
 * every display frame as the live analyser's do, for measuring its frame rate and cost in a real
 * engine. `?state=idle|recording|processing` picks the state (default recording); `&levels=0.6` holds
 * every level at one value instead; `&picture=bare` shows, in place of the orb, a canvas of its size
 * that only clears and fills a rectangle per frame: the engine's floor for any animated canvas.
 * `window.orbBench.measure(seconds)` reports the frame intervals the page saw meanwhile;
 * `window.orbBench.setState(state)` switches the orb's state as the capture flow would.
 */
import { useEffect, useRef, useState } from 'react';
import { createRoot } from 'react-dom/client';
import '../../../src/styles/index.css';
import { RecordingOrbCanvas, type OrbState } from '../../../src/components/RecordingOrbCanvas';
import { CANVAS_SIZE } from '../../../src/components/orb/orbMath';

export interface OrbBenchResult {
  frames: number;
  seconds: number;
  fps: number;
  meanFrameMs: number;
  p95FrameMs: number;
  maxFrameMs: number;
}

declare global {
  interface Window {
    orbBench?: { measure(seconds: number): Promise<OrbBenchResult>; setState(state: OrbState): void };
  }
}

const query = new URLSearchParams(location.search);
const requested = query.get('state');
const held = Number.parseFloat(query.get('levels') ?? '');
const HELD_LEVELS = Number.isFinite(held)
  ? { audioLevel: held, bassLevel: held, midLevel: held, trebleLevel: held }
  : null;
const BARE = query.get('picture') === 'bare';
const FIRST_STATE: OrbState = requested === 'idle' || requested === 'processing' ? requested : 'recording';
let switchState: (state: OrbState) => void = () => undefined;

/** Speech-like levels: a syllable rhythm with slower swells, different per band. */
function syntheticLevels(seconds: number) {
  const swell = 0.5 + 0.5 * Math.sin(seconds * 0.9);
  const syllable = Math.abs(Math.sin(seconds * 7.3));
  return {
    audioLevel: 0.2 + 0.6 * swell * syllable,
    bassLevel: 0.15 + 0.7 * swell * Math.abs(Math.sin(seconds * 5.1)),
    midLevel: 0.1 + 0.6 * syllable,
    trebleLevel: 0.05 + 0.5 * Math.abs(Math.sin(seconds * 11.7)),
  };
}

/** The floor: a canvas of the orb's size that only clears and fills one rectangle per frame. */
function BareCanvas() {
  const canvasRef = useRef<HTMLCanvasElement>(null);
  useEffect(() => {
    const canvas = canvasRef.current!;
    const ratio = window.devicePixelRatio || 1;
    canvas.width = canvas.height = Math.round(CANVAS_SIZE * ratio);
    const ctx = canvas.getContext('2d')!;
    let frame = 0;
    const onFrame = (now: number) => {
      ctx.clearRect(0, 0, canvas.width, canvas.height);
      ctx.fillStyle = '#8b5cf6';
      ctx.fillRect(40 + 20 * Math.sin(now / 500), 40, 200, 200);
      frame = requestAnimationFrame(onFrame);
    };
    frame = requestAnimationFrame(onFrame);
    return () => cancelAnimationFrame(frame);
  }, []);
  return <canvas ref={canvasRef} style={{ width: CANVAS_SIZE, height: CANVAS_SIZE }} />;
}

/**
 * The synthetic levels as the capture view hands them over: a source the orb reads on its frames,
 * measured anew once per display frame (as the live analyser's are), with no render per frame.
 */
let currentLevels = HELD_LEVELS ?? syntheticLevels(0);
const liveLevels = { read: () => currentLevels };

function Bench() {
  const [state, setState] = useState(FIRST_STATE);
  useEffect(() => {
    switchState = setState;
  }, []);
  const [elapsed, setElapsed] = useState(0);

  useEffect(() => {
    let frame = 0;
    if (HELD_LEVELS || BARE) return;
    const onFrame = (now: number) => {
      currentLevels = syntheticLevels(now / 1000);
      setElapsed(Math.floor(now / 1000));
      frame = requestAnimationFrame(onFrame);
    };
    frame = requestAnimationFrame(onFrame);
    return () => cancelAnimationFrame(frame);
  }, []);

  return (
    // Styled inline: the client's style sheet carries only the classes its own sources use.
    <main
      style={{
        display: 'flex',
        height: '100vh',
        alignItems: 'center',
        justifyContent: 'center',
        background: '#0f0d1d',
      }}
    >
      {BARE ? (
        <BareCanvas />
      ) : (
        <RecordingOrbCanvas
          state={state}
          elapsed={elapsed}
          onClick={() => undefined}
          {...(state === 'recording' ? { liveLevels } : {})}
        />
      )}
    </main>
  );
}

function measure(seconds: number): Promise<OrbBenchResult> {
  return new Promise((resolve) => {
    const stamps: number[] = [];
    const onFrame = (now: number) => {
      stamps.push(now);
      if (now - stamps[0]! < seconds * 1000) requestAnimationFrame(onFrame);
      else {
        const gaps = stamps.slice(1).map((stamp, i) => stamp - stamps[i]!);
        const sorted = [...gaps].sort((a, b) => a - b);
        const span = (stamps.at(-1)! - stamps[0]!) / 1000;
        resolve({
          frames: gaps.length,
          seconds: span,
          fps: gaps.length / span,
          meanFrameMs: (span * 1000) / gaps.length,
          p95FrameMs: sorted[Math.floor(sorted.length * 0.95)]!,
          maxFrameMs: sorted.at(-1)!,
        });
      }
    };
    requestAnimationFrame(onFrame);
  });
}

window.orbBench = { measure, setState: (state) => switchState(state) };
createRoot(document.getElementById('root')!).render(<Bench />);
