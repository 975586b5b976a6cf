import type { ActiveView } from '../types/app';
import { TaskHistory } from './history/TaskHistory';
import { HUDContainer } from './HUDContainer';
import { IntegrationStatusCard } from './IntegrationStatusCard';
import { VoiceToTaskFlow } from './VoiceToTaskFlow';

/** What the shell hands to the routed views; the capture flow itself comes from its context. */
export interface TrayModalProps {
  activeView: Exclude<ActiveView, 'account'>;
  setActiveView: (view: ActiveView) => void;
  turboMode: boolean;
  onTurboModeChange?: (turboMode: boolean) => void;
}

/** The view router of the full layout; the account screen is drawn by the shell in its place. */
export function TrayModal({ activeView, setActiveView, ...flowProps }: TrayModalProps) {
  switch (activeView) {
    case 'main':
      return (
        <HUDContainer>
          <VoiceToTaskFlow {...flowProps} onOpenIntegrations={() => setActiveView('integrations')} />
        </HUDContainer>
      );
    case 'integrations':
      return (
        <HUDContainer>
          <IntegrationStatusCard onBack={() => setActiveView('main')} />
        </HUDContainer>
      );
    case 'history':
      return (
        <HUDContainer>
          <TaskHistory onBack={() => setActiveView('main')} />
        </HUDContainer>
      );
  }
}
