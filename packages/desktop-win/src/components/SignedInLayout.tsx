import { History, Minimize2, Plug } from 'lucide-react';
import { IntegrationProvider } from '../contexts/IntegrationContext';
import type { User } from '../services/authService';
import type { ActiveView } from '../types/app';
import { AccountScreen } from './AccountScreen';
import { dragRegion, noDrag } from './dragRegion';
import { GlobalReconnectBanner } from './ReconnectBanner';
import { TitleBarControls } from './TitleBarControls';
import { TrayModal, type TrayModalProps } from './TrayModal';
import { UserDropdown } from './UserDropdown';
import { windowSurface } from './windowSurface';

interface SignedInLayoutProps {
  user: User;
  activeView: ActiveView;
  setActiveView: (view: ActiveView) => void;
  onSignOut: () => Promise<void>;
  onSwitchToMiniHUD: () => void;
  /** Everything the view router passes on to the views besides the view itself. */
  viewProps: Omit<TrayModalProps, 'activeView' | 'setActiveView'>;
}

/**
 * The full layout: a rounded panel with the header and the active view. The shared integration list
 * lives inside the panel, so it is loaded afresh whenever the full layout shows.
 */
export function SignedInLayout({
  user,
  activeView,
  setActiveView,
  onSignOut,
  onSwitchToMiniHUD,
  viewProps,
}: SignedInLayoutProps) {
  const showCapture = () => setActiveView('main');
  return (
    <div id="app-window" className="relative overflow-hidden">
      {/* The panel is the window's outline and is drawn whole at once (a fading window surface shows
          as a dark slab where no compositor blends it); what it holds fades in. */}
      <div {...dragRegion} {...windowSurface} className="absolute inset-1 flex flex-col rounded-3xl bg-surface-dark">
        <IntegrationProvider isAuthenticated>
          <GlobalReconnectBanner />
          <div {...dragRegion} className="mx-auto flex h-full w-full max-w-xl animate-fade-in flex-col">
            <header className="flex h-16 shrink-0 items-center justify-between gap-3 px-4">
              <TitleBarControls />
              <div {...noDrag} className="flex min-w-0 items-center gap-3 text-sm font-medium">
                <button
                  type="button"
                  aria-label="Integrations"
                  aria-current={activeView === 'integrations' ? 'page' : undefined}
                  onClick={() => setActiveView('integrations')}
                  className="flex h-10 shrink-0 items-center gap-2 rounded-xl border border-white/10 bg-card/80 px-3 whitespace-nowrap text-foreground/90 transition-colors hover:bg-secondary/80 hover:text-white"
                >
                  <Plug size={16} aria-hidden="true" />
                  Integrations
                </button>
                <button
                  type="button"
                  aria-label="History"
                  title="Task history"
                  aria-current={activeView === 'history' ? 'page' : undefined}
                  onClick={() => setActiveView('history')}
                  className="flex h-10 w-10 shrink-0 items-center justify-center rounded-xl border border-white/10 bg-card/80 text-foreground/90 transition-colors hover:bg-secondary/80 hover:text-white"
                >
                  <History size={16} aria-hidden="true" />
                </button>
                <button
                  type="button"
                  aria-label="Switch to mini HUD"
                  onClick={onSwitchToMiniHUD}
                  className="flex h-10 shrink-0 items-center gap-2 rounded-xl border border-white/10 bg-card/80 px-3 whitespace-nowrap text-foreground/90 transition-colors hover:bg-secondary/80 hover:text-white"
                >
                  <Minimize2 size={16} aria-hidden="true" />
                  Mini HUD
                </button>
                <UserDropdown user={user} onSignOut={onSignOut} onOpenAccount={() => setActiveView('account')} />
              </div>
            </header>
            <main className="flex min-h-0 flex-1 flex-col p-4 pt-0">
              {activeView === 'account' ? (
                <AccountScreen onClose={showCapture} />
              ) : (
                <TrayModal activeView={activeView} setActiveView={setActiveView} {...viewProps} />
              )}
            </main>
          </div>
        </IntegrationProvider>
      </div>
    </div>
  );
}
