import { Loader2, ShieldAlert, X } from 'lucide-react';
import { useIntegrationReconnect } from '../hooks/useIntegrationReconnect';
import { noDrag } from './dragRegion';

interface ReconnectBannerProps {
  /** The tool's display word. */
  integrationName: string;
  isReconnecting?: boolean;
  onReconnect: () => void;
  onDismiss: () => void;
}

/** The one banner that says a tool's authorisation stopped working, with a button to connect again. */
export function ReconnectBanner({
  integrationName,
  isReconnecting = false,
  onReconnect,
  onDismiss,
}: ReconnectBannerProps) {
  return (
    <div
      {...noDrag}
      role="alert"
      className="reconnect-banner fixed top-3 left-1/2 z-[1200] flex w-max max-w-[calc(100vw-32px)] -translate-x-1/2 items-center gap-3 rounded-[10px] border border-[rgba(244,67,54,0.5)] bg-[rgba(40,16,48,0.95)] px-4 py-3 text-white shadow-[0_6px_24px_rgba(0,0,0,0.35)]"
    >
      <ShieldAlert size={18} aria-hidden="true" className="shrink-0 text-[#ff6b6b]" />
      <div className="min-w-0">
        <p className="m-0 text-[13px] font-semibold">{integrationName} needs to be reconnected</p>
        <p className="m-0 text-xs opacity-75">We could not reach {integrationName} with the saved credentials.</p>
      </div>
      <button
        type="button"
        disabled={isReconnecting}
        onClick={onReconnect}
        className="flex shrink-0 items-center gap-1.5 rounded-md bg-[#7c5cff] px-3 py-1.5 text-xs font-semibold text-white disabled:cursor-wait"
      >
        {isReconnecting && <Loader2 size={14} aria-hidden="true" className="animate-spin" />}
        {isReconnecting ? 'Connecting…' : 'Reconnect'}
      </button>
      <button
        type="button"
        aria-label="Dismiss"
        onClick={onDismiss}
        className="flex shrink-0 items-center justify-center text-white/60 hover:text-white"
      >
        <X size={16} aria-hidden="true" />
      </button>
    </div>
  );
}

/** The banner for the pending reconnect, if any; mounted once inside the integration provider. */
export function GlobalReconnectBanner() {
  const { pendingReconnect, isReconnecting, startReconnect, dismiss } = useIntegrationReconnect();
  if (!pendingReconnect) return null;
  return (
    <ReconnectBanner
      integrationName={pendingReconnect.integrationLabel}
      isReconnecting={isReconnecting}
      onReconnect={() => void startReconnect()}
      onDismiss={dismiss}
    />
  );
}
