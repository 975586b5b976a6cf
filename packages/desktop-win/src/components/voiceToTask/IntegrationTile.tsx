/**
 * One connected tool in the capture view: a row that selects it and, while selected, its primary
 * and save buttons and the destination picker.
 */
import { ChevronDown } from 'lucide-react';
import type { IntegrationState } from '../../types/integrations';
import { ProjectDropdown, type SavedProject } from '../ProjectDropdown';

interface IntegrationTileProps {
  integration: IntegrationState;
  selected: boolean;
  onSelect: () => void;
  /** Only for the selected tile. */
  destination: {
    value: string | null;
    /** The flow's name for `value`, shown while the picker's list does not name it. */
    valueName: string | null;
    savedProjects: SavedProject[];
    isSaved: boolean;
    pickerDisabled: boolean;
    onChange: (id: string, name: string) => void;
    onMakePrimary: () => void;
    onToggleSaved: () => void;
  } | null;
}

const CHIP = 'rounded-full px-2 py-0.5 text-[10px] font-semibold uppercase tracking-wide';
const ACTION =
  'rounded-lg border border-white/10 bg-white/5 px-3 py-1.5 text-xs font-medium text-foreground/90 transition-colors hover:bg-white/10 disabled:cursor-not-allowed disabled:opacity-50';

export function IntegrationTile({ integration, selected, onSelect, destination }: IntegrationTileProps) {
  const { id, name, icon, isPrimaryIntegration, isEffectivePrimaryIntegration, savedResources, resourceConfig } =
    integration;
  const savedLine = [String(savedResources.length), 'saved', resourceConfig.displayName].filter(Boolean).join(' ');
  return (
    <div
      className={`rounded-2xl border transition-colors ${
        selected ? 'border-indigo-400/50 bg-indigo-500/10' : 'border-white/10 bg-card/60 hover:bg-card/80'
      }`}
    >
      <button
        type="button"
        aria-expanded={selected}
        onClick={onSelect}
        className="flex w-full items-center gap-3 px-4 py-3 text-left"
      >
        <span className="relative shrink-0">
          <img src={icon} alt={`${name} logo`} className="h-9 w-9 rounded-lg bg-white/5 p-1" />
          <span
            aria-hidden="true"
            className="absolute -right-1 -bottom-1 flex h-4 w-4 items-center justify-center rounded-full bg-emerald-500 text-[9px] text-white"
          >
            ✓
          </span>
        </span>
        <span className="flex min-w-0 flex-1 flex-col">
          <span className="flex items-center gap-2">
            <span className="truncate text-sm font-semibold text-white">{name}</span>
            {isPrimaryIntegration && <span className={`${CHIP} bg-indigo-500/30 text-indigo-100`}>Primary</span>}
            {isEffectivePrimaryIntegration && !isPrimaryIntegration && (
              <span className={`${CHIP} bg-amber-500/25 text-amber-100`}>Active fallback</span>
            )}
          </span>
          <span className="text-xs text-muted-foreground">{savedLine}</span>
        </span>
        <ChevronDown
          size={16}
          aria-hidden="true"
          className={`shrink-0 text-muted-foreground transition-transform ${selected ? 'rotate-180' : ''}`}
        />
      </button>
      {selected && destination && (
        <div className="flex flex-col gap-3 px-4 pb-4">
          <div className="flex flex-wrap gap-2">
            <button
              type="button"
              className={ACTION}
              disabled={isPrimaryIntegration}
              onClick={destination.onMakePrimary}
            >
              {isPrimaryIntegration ? 'Primary Integration' : 'Make Primary'}
            </button>
            <button type="button" className={ACTION} disabled={!destination.value} onClick={destination.onToggleSaved}>
              {destination.isSaved ? 'Unsave Destination' : 'Save Current Destination'}
            </button>
          </div>
          <p className="m-0 text-xs font-medium text-muted-foreground">Select Destination</p>
          <ProjectDropdown
            id={`destination-${id}`}
            value={destination.value}
            valueName={destination.valueName}
            onChange={destination.onChange}
            integrationId={id}
            integrationName={name}
            savedProjects={destination.savedProjects}
            disabled={destination.pickerDisabled}
          />
        </div>
      )}
    </div>
  );
}
