/** The turbo-mode switch of the capture view's status line. */
import { useTurboToggle } from '../hooks/useTurboToggle';

interface TurboToggleProps {
  turboMode: boolean;
  onTurboModeChange?: (turboMode: boolean) => void;
}

export function TurboToggle({ turboMode, onTurboModeChange }: TurboToggleProps) {
  const { toggle, saving } = useTurboToggle(turboMode, onTurboModeChange);
  return (
    <button
      type="button"
      aria-label="Toggle Turbo Mode"
      aria-pressed={turboMode}
      aria-busy={saving}
      title="Turbo Mode: skips task preview and sends captured tasks directly"
      onClick={() => void toggle()}
      className="flex items-center gap-2 rounded-lg px-2 py-1 text-xs font-semibold text-foreground/90 hover:text-white"
    >
      <span>Turbo</span>
      {turboMode && <span className="text-[10px] font-normal text-muted-foreground">skips preview</span>}
      <span
        aria-hidden="true"
        className={`relative inline-block h-5 w-9 rounded-full transition-colors ${turboMode ? 'bg-indigo-500' : 'bg-white/15'}`}
      >
        <span
          className={`absolute top-0.5 left-0.5 h-4 w-4 rounded-full bg-white shadow transition-transform ${turboMode ? 'translate-x-4' : ''}`}
        />
      </span>
    </button>
  );
}
