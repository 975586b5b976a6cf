/**
 * The capture view's start/stop control with the recording orb's inputs. It holds the orb's place
 * until the animated orb is mounted here; the level inputs are accepted so the swap changes nothing
 * in the flow.
 */
import { Loader2, Mic, Square } from 'lucide-react';

export type OrbState = 'idle' | 'recording' | 'processing';

export interface OrbButtonProps {
  state: OrbState;
  elapsed?: number;
  disabled?: boolean;
  onClick: () => void;
  audioLevel?: number;
  bassLevel?: number;
  midLevel?: number;
  trebleLevel?: number;
}

export function OrbButton({ state, elapsed = 0, disabled = false, onClick, audioLevel = 0 }: OrbButtonProps) {
  const recording = state === 'recording';
  const glow = recording ? 0.35 + Math.min(1, audioLevel) * 0.65 : 0.25;
  return (
    <div className="flex flex-col items-center gap-2 py-4">
      <button
        type="button"
        aria-label={recording ? 'Stop recording' : 'Start recording'}
        disabled={disabled}
        onClick={onClick}
        style={{ boxShadow: `0 0 ${Math.round(24 + glow * 48)}px rgba(129, 140, 248, ${glow})` }}
        className={`flex h-[136px] w-[136px] items-center justify-center rounded-full text-white transition-colors focus:outline-none focus-visible:ring-4 focus-visible:ring-indigo-300 disabled:cursor-not-allowed disabled:opacity-60 ${
          recording ? 'bg-rose-500/80 hover:bg-rose-500' : 'bg-indigo-500/70 hover:bg-indigo-500'
        }`}
      >
        {state === 'processing' ? (
          <Loader2 size={40} aria-hidden="true" className="animate-spin" />
        ) : recording ? (
          <Square size={36} aria-hidden="true" />
        ) : (
          <Mic size={40} aria-hidden="true" />
        )}
      </button>
      {recording && (
        <span className="text-sm text-muted-foreground tabular-nums" aria-live="off">
          {`${Math.floor(elapsed / 60)}:${String(elapsed % 60).padStart(2, '0')}`}
        </span>
      )}
    </div>
  );
}
