/**
 * Turns `integration:disconnected` events into at most one pending reconnect (the latest tool wins)
 * and runs the reconnect through this hook's own front, which shows no wait dialog or error text.
 */
import { useCallback, useEffect, useState } from 'react';
import { INTEGRATION_DISCONNECTED_EVENT } from '../lib/appEvents';
import { useIntegrationStatus } from './useIntegrationStatus';
import { toolKeyOf } from '../services/toolKey';

interface PendingReconnect {
  /** The lower-case tool key, as `connectIntegration` takes it. */
  integrationName: string;
  /** The type lower-cased with a capital first letter (`CLICKUP` → Clickup). */
  integrationLabel: string;
  /** Where the news came from (`api`, `verify`, or `unknown`); kept, not shown. */
  source: string;
}

export function useIntegrationReconnect() {
  const { integrations, connectIntegration, updateIntegration } = useIntegrationStatus();
  const [pendingReconnect, setPendingReconnect] = useState<PendingReconnect | null>(null);
  const [isReconnecting, setIsReconnecting] = useState(false);

  useEffect(() => {
    const onDisconnected = (event: Event) => {
      const detail: unknown = (event as CustomEvent<unknown>).detail;
      const type =
        typeof detail === 'object' && detail !== null ? (detail as Record<string, unknown>).integrationType : undefined;
      if (typeof type !== 'string' || type.trim() === '') return;
      const key = toolKeyOf(type) ?? type.trim().toLowerCase();
      const rawSource = (detail as Record<string, unknown>).source;
      const source = typeof rawSource === 'string' && rawSource !== '' ? rawSource : 'unknown';
      updateIntegration(key, { status: 'disconnected' });
      setPendingReconnect((current) =>
        current?.integrationName === key
          ? current
          : { integrationName: key, integrationLabel: key.charAt(0).toUpperCase() + key.slice(1), source },
      );
    };
    window.addEventListener(INTEGRATION_DISCONNECTED_EVENT, onDisconnected);
    return () => window.removeEventListener(INTEGRATION_DISCONNECTED_EVENT, onDisconnected);
  }, [updateIntegration]);

  // Reconnected some other way, or a reload found the tool connected: the banner goes, adjusted
  // while rendering so it is never drawn for a connected tool.
  const pendingConnected =
    pendingReconnect !== null &&
    integrations.some((tool) => toolKeyOf(tool) === pendingReconnect.integrationName && tool.status === 'connected');
  if (pendingConnected) {
    setPendingReconnect(null);
    setIsReconnecting(false);
  }

  const startReconnect = useCallback(async () => {
    if (!pendingReconnect) return;
    setIsReconnecting(true);
    try {
      await connectIntegration(pendingReconnect.integrationName);
    } finally {
      setIsReconnecting(false);
    }
  }, [pendingReconnect, connectIntegration]);

  const dismiss = useCallback(() => {
    setPendingReconnect(null);
    setIsReconnecting(false);
  }, []);

  return { pendingReconnect, isReconnecting, startReconnect, dismiss };
}
