import { ChevronRight, Loader2, RefreshCw } from 'lucide-react';
import type { KeyboardEvent, MouseEvent, ReactNode } from 'react';
import type { IntegrationState } from '../types/integrations';

interface IntegrationTileCardProps {
  integration: IntegrationState;
  expanded: boolean;
  refreshing: boolean;
  testing: boolean;
  onToggleExpand: () => void;
  onConnect: () => void;
  onDisconnect: () => void;
  onRefresh: () => void;
  onTest: () => void;
  onMakePrimary: () => void;
}

type TileState = 'connected' | 'coming-soon' | 'connectable';

function tileStateOf(integration: IntegrationState): TileState {
  if (integration.status === 'connected') return 'connected';
  return integration.gated ? 'coming-soon' : 'connectable';
}

const TILE_LOOK: Record<TileState, string> = {
  connected: 'border-[rgba(124,92,255,0.18)] bg-[rgba(21,19,29,0.94)]',
  connectable:
    'cursor-pointer border-[rgba(182,168,227,0.12)] bg-[rgba(21,19,29,0.9)] hover:border-[rgba(124,92,255,0.24)] hover:bg-[rgba(29,25,48,0.98)] focus-visible:outline-2 focus-visible:outline-indigo-400',
  'coming-soon': 'cursor-not-allowed border-[rgba(182,168,227,0.12)] bg-[rgba(21,19,29,0.7)] opacity-70',
};

/** "3 saved destinations • 1 unavailable"; the second part only when some are unavailable. */
export function savedDestinationsLine(integration: IntegrationState): string {
  const count = integration.savedResources.length;
  const unavailable = integration.savedResources.filter((saved) => !saved.isAvailable).length;
  const line = `${count} saved destination${count === 1 ? '' : 's'}`;
  return unavailable > 0 ? `${line} • ${unavailable} unavailable` : line;
}

/** A click on a button of the tile acts on that button only. */
const own = (action: () => void) => (event: MouseEvent) => {
  event.stopPropagation();
  action();
};

function Badge({ className, children }: { className: string; children: ReactNode }) {
  return (
    <span className={`rounded-full px-2 py-0.5 text-[10px] font-semibold tracking-wide uppercase ${className}`}>
      {children}
    </span>
  );
}

/** One task tool on the Manage Integrations view. */
export function IntegrationTileCard({
  integration,
  expanded,
  refreshing,
  testing,
  onToggleExpand,
  onConnect,
  onDisconnect,
  onRefresh,
  onTest,
  onMakePrimary,
}: IntegrationTileCardProps) {
  const state = tileStateOf(integration);
  const { name } = integration;
  const gate = integration.gateLabel ?? 'Coming Soon';
  const connectable = state === 'connectable';

  const onKeyDown = (event: KeyboardEvent) => {
    if (event.target !== event.currentTarget || (event.key !== 'Enter' && event.key !== ' ')) return;
    event.preventDefault();
    onConnect();
  };

  return (
    <div
      data-testid={`integration-tile-${name}`}
      {...(connectable
        ? { role: 'button', tabIndex: 0, 'aria-label': `Connect ${name}`, onClick: onConnect, onKeyDown }
        : {})}
      className={`rounded-xl border p-3 transition-colors duration-200 ${TILE_LOOK[state]}`}
    >
      <div className="flex items-center gap-3">
        <div className="flex h-12 w-12 shrink-0 items-center justify-center">
          <img src={integration.icon} alt={`${name} logo`} className="h-10 w-10 object-contain" />
        </div>
        <div className="min-w-0 flex-1">
          <div className="flex flex-wrap items-center gap-2">
            <span className="text-base font-semibold text-white">{name}</span>
            {integration.isPrimaryIntegration && (
              <span className="rounded-full bg-indigo-500/20 px-2 py-0.5 text-[11px] font-medium text-indigo-200">
                Primary
              </span>
            )}
            {state === 'connected' && <Badge className="bg-green-500/15 text-green-400">Connected</Badge>}
            {state === 'coming-soon' && <Badge className="bg-white/8 text-muted-foreground">{gate}</Badge>}
            {state === 'connectable' && <Badge className="bg-indigo-500/15 text-indigo-300">Not Connected</Badge>}
          </div>
          {state === 'connected' && (
            <>
              {integration.email !== '' && (
                <p className="m-0 mt-0.5 truncate text-xs text-muted-foreground">{integration.email}</p>
              )}
              <p className="m-0 mt-0.5 text-xs text-muted-foreground">{savedDestinationsLine(integration)}</p>
            </>
          )}
          {state === 'coming-soon' && (
            <p className="m-0 mt-0.5 text-xs text-muted-foreground">
              {integration.gateLabel
                ? `${name} is gated as "${integration.gateLabel}" while we finish testing.`
                : `${name} is not yet available. We will open access soon.`}
            </p>
          )}
        </div>
        <div className="flex shrink-0 items-center gap-1">
          {state === 'connected' && (
            <>
              <button
                type="button"
                title="Refresh"
                aria-label={`Refresh ${name}`}
                disabled={refreshing}
                onClick={own(onRefresh)}
                className="flex h-8 w-8 items-center justify-center rounded-lg text-foreground/80 transition-colors enabled:hover:bg-white/10 disabled:opacity-60"
              >
                <RefreshCw size={16} aria-hidden="true" className={refreshing ? 'animate-spin' : undefined} />
              </button>
              <button
                type="button"
                title={expanded ? 'Collapse' : 'Expand'}
                aria-label={`${expanded ? 'Collapse' : 'Expand'} ${name}`}
                aria-expanded={expanded}
                onClick={own(onToggleExpand)}
                className="flex h-8 w-8 items-center justify-center rounded-lg text-foreground/80 transition-colors hover:bg-white/10"
              >
                <ChevronRight
                  size={16}
                  aria-hidden="true"
                  className={`transition-transform duration-200 ${expanded ? 'rotate-90' : ''}`}
                />
              </button>
            </>
          )}
          {state === 'connectable' && (
            <button type="button" onClick={own(onConnect)} className="qv-btn-primary rounded-lg px-3 py-1.5 text-sm">
              Connect
            </button>
          )}
          {state === 'coming-soon' && (
            <button
              type="button"
              disabled
              className="cursor-not-allowed rounded-lg border border-white/10 px-3 py-1.5 text-sm text-muted-foreground"
            >
              {gate}
            </button>
          )}
        </div>
      </div>
      {state === 'connected' && expanded && (
        <div className="mt-3 flex flex-wrap justify-end gap-2 border-t border-white/8 pt-3">
          {!integration.isPrimaryIntegration && (
            <button
              type="button"
              onClick={own(onMakePrimary)}
              className="qv-btn-secondary rounded-lg px-3 py-1.5 text-sm"
            >
              Make Primary
            </button>
          )}
          <button
            type="button"
            disabled={testing}
            onClick={own(onTest)}
            className="qv-btn-secondary flex items-center gap-2 rounded-lg px-3 py-1.5 text-sm disabled:opacity-70"
          >
            {testing && <Loader2 size={14} aria-hidden="true" className="animate-spin" />}
            {testing ? 'Testing...' : 'Test Connection'}
          </button>
          <button
            type="button"
            onClick={own(onDisconnect)}
            className="rounded-lg border border-red-500/40 bg-red-500/10 px-3 py-1.5 text-sm text-red-300 transition-colors hover:bg-red-500/20"
          >
            Disconnect
          </button>
        </div>
      )}
    </div>
  );
}
