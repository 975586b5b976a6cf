/** `SurfaceFilterBar`: the row of pills that filters a task history by the surface it came from. */
import { SOURCE_META, SURFACE_ORDER, type KnownTaskSource } from './sourceMeta.js';

export type SurfaceFilterValue = KnownTaskSource | 'all';

/** Each slot replaces the default style of that slot alone. */
export interface SurfaceFilterClasses {
  pillBase?: string;
  pillActive?: string;
  pillInactive?: string;
}

export interface SurfaceFilterBarProps {
  value: SurfaceFilterValue;
  onChange: (value: SurfaceFilterValue) => void;
  /** When given, only these surfaces get a pill (still in the fixed order). */
  availableSources?: readonly string[];
  className?: string;
  classes?: SurfaceFilterClasses;
  allLabel?: string;
}

const DEFAULT_CLASSES: Required<SurfaceFilterClasses> = {
  pillBase: 'rounded-full border px-3 py-1.5 text-xs font-semibold transition-colors',
  pillActive: 'border-indigo-300/40 bg-indigo-500 text-white',
  pillInactive: 'border-white/10 bg-secondary text-muted-foreground hover:border-white/30 hover:text-white',
};

export function SurfaceFilterBar({
  value,
  onChange,
  availableSources,
  className,
  classes,
  allLabel = 'All surfaces',
}: SurfaceFilterBarProps) {
  const shown = availableSources ? SURFACE_ORDER.filter((source) => availableSources.includes(source)) : SURFACE_ORDER;
  const pills: Array<{ value: SurfaceFilterValue; label: string }> = [
    { value: 'all', label: allLabel },
    ...shown.map((source) => ({ value: source, label: SOURCE_META[source].label })),
  ];
  const base = classes?.pillBase ?? DEFAULT_CLASSES.pillBase;
  const active = classes?.pillActive ?? DEFAULT_CLASSES.pillActive;
  const inactive = classes?.pillInactive ?? DEFAULT_CLASSES.pillInactive;
  return (
    <div className={['flex flex-wrap gap-2', className].filter(Boolean).join(' ')}>
      {pills.map((pill) => {
        const pressed = pill.value === value;
        return (
          <button
            key={pill.value}
            type="button"
            aria-pressed={pressed}
            className={`${base} ${pressed ? active : inactive}`}
            onClick={() => onChange(pill.value)}
          >
            {pill.label}
          </button>
        );
      })}
    </div>
  );
}
