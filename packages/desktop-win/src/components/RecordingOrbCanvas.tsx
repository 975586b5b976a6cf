import { Square } from 'lucide-react';
import { memo, useMemo, useRef, type MouseEvent } from 'react';
import { BUTTON_SIZE, CANVAS_SIZE, formatElapsed, orbLevels, type LevelInput, type OrbState } from './orb/orbMath';
import { OrbLogo } from './orb/OrbLogo';
import { useOrbAnimation } from './orb/useOrbAnimation';

export type { OrbState } from './orb/orbMath';

export interface RecordingOrbProps {
  state: OrbState;
  /** Whole seconds of the running recording. */
  elapsed?: number;
  disabled?: boolean;
  /** Given the click, so the second click of a double click can be told apart. */
  onClick: (event: MouseEvent<HTMLButtonElement>) => void;
  /**
   * Where the live levels are read on every frame the orb draws; the four levels below are then
   * not used. A source, not props: the levels change on every display frame, and nothing but the
   * orb's picture shows them.
   */
  liveLevels?: { read: () => LevelInput };
  /** Levels, 0 to 1, where no source is given. */
  audioLevel?: number;
  bassLevel?: number;
  midLevel?: number;
  trebleLevel?: number;
}

// Memoised: the levels change on every display frame, the button's content only with the state and
// the elapsed seconds.
const ButtonContent = memo(function ButtonContent({ state, elapsed }: { state: OrbState; elapsed: number }) {
  if (state === 'recording') {
    return (
      <>
        <Square
          size={36}
          fill="currentColor"
          aria-hidden="true"
          className="text-white drop-shadow-[0_4px_4px_rgba(0,0,0,0.15)]"
        />
        <span className="mt-1.5 text-xs font-bold tracking-wide text-white/90 drop-shadow-[0_3px_3px_rgba(0,0,0,0.12)]">
          {formatElapsed(elapsed)}
        </span>
      </>
    );
  }
  if (state === 'processing') {
    return (
      <span
        aria-hidden="true"
        className="block h-11 w-11 animate-spin rounded-full border-4 border-white/80 border-t-transparent"
      />
    );
  }
  return <OrbLogo />;
});

/**
 * The capture view's round start/stop button over the animated orb picture. The canvas is only a
 * picture: hidden from assistive technology and transparent to the pointer.
 */
export function RecordingOrbCanvas({
  state,
  elapsed = 0,
  disabled = false,
  onClick,
  liveLevels,
  audioLevel = 0,
  bassLevel = 0,
  midLevel = 0,
  trebleLevel = 0,
}: RecordingOrbProps) {
  const canvasRef = useRef<HTMLCanvasElement>(null);
  const levels = useMemo(
    () => orbLevels({ audioLevel, bassLevel, midLevel, trebleLevel }),
    [audioLevel, bassLevel, midLevel, trebleLevel],
  );
  useOrbAnimation(canvasRef, { state, levels, ...(liveLevels ? { liveLevels } : {}) });

  const processing = state === 'processing';
  const inactive = disabled || processing;
  const pointer = processing
    ? 'cursor-wait'
    : disabled
      ? 'cursor-not-allowed opacity-40'
      : 'cursor-pointer hover:scale-[1.03] active:scale-95';

  return (
    <div className="relative flex items-center justify-center" style={{ width: CANVAS_SIZE, height: CANVAS_SIZE }}>
      <canvas
        ref={canvasRef}
        aria-hidden="true"
        className="pointer-events-none absolute inset-0"
        style={{ width: CANVAS_SIZE, height: CANVAS_SIZE }}
      />
      <button
        type="button"
        aria-label={state === 'recording' ? 'Stop recording' : 'Start recording'}
        disabled={inactive}
        onClick={onClick}
        className={`relative flex flex-col items-center justify-center rounded-full border border-white/8 bg-white/4 backdrop-blur-[4px] transition-all duration-300 ${pointer}`}
        style={{ width: BUTTON_SIZE, height: BUTTON_SIZE }}
      >
        <ButtonContent state={state} elapsed={elapsed} />
      </button>
    </div>
  );
}
