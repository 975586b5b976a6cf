import { ArrowLeft, Search, X } from 'lucide-react';
import { useState } from 'react';
import { useIntegrationStatus } from '../hooks/useIntegrationStatus';
import { useToast } from '../hooks/useToast';
import type { IntegrationState } from '../types/integrations';
import { noDrag } from './dragRegion';
import { IntegrationTileCard } from './IntegrationTileCard';
import { OAuthWaitDialog } from './OAuthWaitDialog';
import { Spinner } from './Spinner';
import { toolKeyOf } from '../services/toolKey';

/** Tools whose name or status contains the trimmed query, any case; all of them for an empty one. */
export function filterIntegrations(list: IntegrationState[], query: string): IntegrationState[] {
  const wanted = query.trim().toLowerCase();
  if (wanted === '') return list;
  return list.filter((tool) => tool.name.toLowerCase().includes(wanted) || tool.status.includes(wanted));
}

/** The Manage Integrations view: every task tool, with connecting and the actions on a connected one. */
export function IntegrationStatusCard({ onBack }: { onBack: () => void }) {
  const front = useIntegrationStatus();
  const { integrations, loading, error } = front;
  const toast = useToast();
  const [searchQuery, setSearchQuery] = useState('');
  const [expandedId, setExpandedId] = useState<string | null>(null);
  const [refreshingId, setRefreshingId] = useState<string | null>(null);

  const shown = filterIntegrations(integrations, searchQuery);

  const refresh = async (id: string) => {
    const name = integrations.find((tool) => tool.id === id)?.name ?? 'Integration';
    setRefreshingId(id);
    await front.refetchIntegrations();
    toast.success(`${name} refreshed`);
    setRefreshingId((current) => (current === id ? null : current));
  };

  const content = () => {
    if (loading) {
      return (
        <div role="status" aria-label="Loading integrations" className="flex justify-center py-10">
          <Spinner className="h-8 w-8 border-indigo-400" />
        </div>
      );
    }
    if (integrations.length === 0) {
      // A list that failed to load has nothing to show but its failure, which stands above.
      if (error) return null;
      return <p className="m-0 py-8 text-center text-sm text-muted-foreground">No integrations available.</p>;
    }
    if (shown.length === 0) {
      return (
        <div className="flex flex-col items-center gap-3 py-10 text-center text-muted-foreground">
          <Search size={40} aria-hidden="true" />
          <p className="m-0 text-sm">No integrations matching "{searchQuery}"</p>
        </div>
      );
    }
    return (
      <div className="flex flex-col gap-3">
        {shown.map((tool) => (
          <IntegrationTileCard
            key={toolKeyOf(tool) ?? tool.id}
            integration={tool}
            expanded={expandedId === tool.id}
            refreshing={refreshingId === tool.id}
            testing={front.verifyingIntegrationId === tool.id}
            onToggleExpand={() => setExpandedId((current) => (current === tool.id ? null : tool.id))}
            onConnect={() => void front.connectIntegration(tool.id)}
            onDisconnect={() => void front.deleteIntegration(tool.id)}
            onRefresh={() => void refresh(tool.id)}
            onTest={() => void front.verifyIntegration(tool.id)}
            onMakePrimary={() => void front.setPrimaryIntegration(tool.id)}
          />
        ))}
      </div>
    );
  };

  return (
    <section
      {...noDrag}
      aria-labelledby="integrations-title"
      className="flex min-h-0 w-full flex-1 animate-fade-in flex-col text-foreground"
    >
      <header className="flex items-center gap-3 border-b border-white/8 pb-3">
        <button
          type="button"
          aria-label="Go back"
          onClick={onBack}
          className="flex h-9 w-9 items-center justify-center rounded-full text-indigo-300 transition-colors hover:bg-secondary"
        >
          <ArrowLeft size={20} aria-hidden="true" />
        </button>
        <h2 id="integrations-title" className="m-0 text-lg font-semibold text-white">
          Manage Integrations
        </h2>
      </header>
      <div className="relative my-3">
        <Search
          size={16}
          aria-hidden="true"
          className="pointer-events-none absolute top-1/2 left-3 -translate-y-1/2 text-muted-foreground"
        />
        <input
          type="text"
          aria-label="Search integrations"
          placeholder="Search integrations..."
          value={searchQuery}
          onChange={(event) => setSearchQuery(event.target.value)}
          className="qv-input w-full rounded-xl py-2 pr-9 pl-9 text-sm"
        />
        {searchQuery !== '' && (
          <button
            type="button"
            aria-label="Clear search"
            onClick={() => setSearchQuery('')}
            className="absolute top-1/2 right-2 flex h-6 w-6 -translate-y-1/2 items-center justify-center rounded-full text-muted-foreground hover:bg-white/10 hover:text-white"
          >
            <X size={14} aria-hidden="true" />
          </button>
        )}
      </div>
      {error && (
        // Shown above the tools, never in their place: the user can try again or pick another tool.
        <div
          role="alert"
          className="mb-3 flex items-start gap-2 rounded-xl border border-red-500/30 bg-red-500/10 p-3 text-sm text-red-300"
        >
          <p className="m-0 min-w-0 flex-1">{error}</p>
          {front.dismissError && (
            <button
              type="button"
              aria-label="Dismiss"
              onClick={front.dismissError}
              className="flex h-6 w-6 shrink-0 items-center justify-center rounded-full text-red-300 hover:bg-white/10 hover:text-white"
            >
              <X size={14} aria-hidden="true" />
            </button>
          )}
        </div>
      )}
      <div className="custom-scrollbar min-h-0 flex-1 overflow-y-auto pr-1">{content()}</div>
      <OAuthWaitDialog
        open={front.showAuthModal}
        integrationName={front.authIntegrationName}
        onCancel={front.cancelOAuthAttempt}
      />
    </section>
  );
}
