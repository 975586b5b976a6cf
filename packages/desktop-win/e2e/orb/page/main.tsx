/**
 * The recording orb alone, on the client's style sheet, fed with synthetic levels that change on
 * every display frame as the live analyser's do, for measuring its frame rate and cost in a real
 * engine. `?state=idle|recording|processing` picks the state (default recording).
 * `window.orbBench.measure(seconds)` reports the frame intervals the page saw meanwhile.
 */
import { useEffect, useState } from 'react';
import { createRoot } from 'react-dom/client';
import '../../../src/styles/index.css';
import { RecordingOrbCanvas, type OrbState } from '../../../src/components/RecordingOrbCanvas';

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
    orbBench?: { measure(seconds: number): Promise<OrbBenchResult> };
  }
}

const requested = new URLSearchParams(location.search).get('state');
const STATE: OrbState = requested === 'idle' || requested === 'processing' ? requested : 'recording';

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

function Bench() {
  const [levels, setLevels] = useState(() => syntheticLevels(0));
  const [elapsed, setElapsed] = useState(0);

  useEffect(() => {
    let frame = 0;
    const onFrame = (now: number) => {
      setLevels(syntheticLevels(now / 1000));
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
      <RecordingOrbCanvas
        state={STATE}
        elapsed={elapsed}
        onClick={() => undefined}
        {...(STATE === 'recording' ? levels : {})}
      />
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

window.orbBench = { measure };
createRoot(document.getElementById('root')!).render(<Bench />);
