/**
 * The one shared list of the signed-in user's task tools: loaded at sign-in, again on window focus,
 * when the page becomes visible, 500 ms after the last change event of the stream, and when an
 * action asks. Only the newest load's answer is applied: a new load, a local change and the
 * session's end abort the one in flight. A failed reload keeps the last good list with the error
 * beside it.
 */
import { useCallback, useEffect, useMemo, useRef, useState, type ReactNode } from 'react';
import { INTEGRATION_CHANGED_EVENT } from '../lib/appEvents';
import { describeFailure } from '../services/failureText';
import { mapIntegrationRows } from '../services/integrationRows';
import { UnexpectedStatusFormat, fetchIntegrationStatus } from '../services/integrationStatus';
import { useLatestLoad } from '../hooks/useLatestLoad';
import { getErrorMessage } from '../types/errors';
import type { IntegrationContextType, IntegrationState } from '../types/integrations';
import { IntegrationContext } from './integrationContextValue';

export { useIntegrationContext } from './integrationContextValue';

/** A burst of change events causes one load, this long after the last. */
const CHANGE_RELOAD_DELAY_MS = 500;

interface IntegrationProviderProps {
  children: ReactNode;
  isAuthenticated: boolean;
}

interface PrimaryTypes {
  primaryIntegrationType: string | null;
  effectivePrimaryIntegrationType: string | null;
}

const NO_PRIMARY: PrimaryTypes = { primaryIntegrationType: null, effectivePrimaryIntegrationType: null };

const nowIso = () => new Date().toISOString();

export function IntegrationProvider({ children, isAuthenticated }: IntegrationProviderProps) {
  const [integrations, setList] = useState<IntegrationState[]>([]);
  // Signed in, the list is unknown until its first answer: loading from the first frame, so no
  // screen says "no tool connected" before it was asked.
  const [loading, setLoading] = useState(isAuthenticated);
  const [error, setError] = useState<string | null>(null);
  const [primary, setPrimary] = useState<PrimaryTypes>(NO_PRIMARY);
  const loads = useLatestLoad();
  const signedIn = useRef(isAuthenticated);

  const refetchIntegrations = useCallback(async () => {
    if (!signedIn.current) return;
    const load = loads.begin();
    setLoading(true);
    setError(null);
    try {
      const answer = await fetchIntegrationStatus(load.signal);
      if (!load.current()) return;
      const { integrations: next, problems } = mapIntegrationRows(answer.rows, nowIso());
      if (problems.length > 0)
        console.warn(`[IntegrationContext] Ignored in the status answer: ${problems.join('; ')}`);
      setList(next);
      setPrimary({
        primaryIntegrationType: answer.primaryIntegrationType,
        effectivePrimaryIntegrationType: answer.effectivePrimaryIntegrationType,
      });
    } catch (failure) {
      if (!load.current()) return;
      if (failure instanceof UnexpectedStatusFormat) {
        console.warn('[IntegrationContext] Unexpected data format, expected array:', typeof failure.value);
      } else {
        console.error('[IntegrationContext] Failed to fetch integrations:', describeFailure(failure));
        setError(getErrorMessage(failure));
      }
      // The last good list stays; before the first one the tools show, all disconnected.
      setList((current) => (current.length > 0 ? current : mapIntegrationRows([], nowIso()).integrations));
    } finally {
      if (load.current()) setLoading(false);
    }
  }, [loads]);

  const setIntegrations = useCallback<IntegrationContextType['setIntegrations']>(
    (update) => {
      // The change is newer than any answer on its way: the load in flight is dropped with it.
      loads.supersede();
      setLoading(false);
      setList(update);
    },
    [loads],
  );

  useEffect(() => {
    signedIn.current = isAuthenticated;
    if (!isAuthenticated) {
      // Answers still on their way belong to the session that ended.
      loads.supersede();
      // eslint-disable-next-line react-hooks/set-state-in-effect -- cleared with the answers in flight
      setList([]);
      setLoading(false);
      setError(null);
      setPrimary(NO_PRIMARY);
      return;
    }
    void refetchIntegrations();
    const reload = () => void refetchIntegrations();
    const onVisibility = () => {
      if (document.visibilityState === 'visible') reload();
    };
    let changeTimer: ReturnType<typeof setTimeout> | undefined;
    const onChange = () => {
      clearTimeout(changeTimer);
      changeTimer = setTimeout(reload, CHANGE_RELOAD_DELAY_MS);
    };
    window.addEventListener('focus', reload);
    document.addEventListener('visibilitychange', onVisibility);
    window.addEventListener(INTEGRATION_CHANGED_EVENT, onChange);
    return () => {
      signedIn.current = false;
      loads.supersede();
      clearTimeout(changeTimer);
      window.removeEventListener('focus', reload);
      document.removeEventListener('visibilitychange', onVisibility);
      window.removeEventListener(INTEGRATION_CHANGED_EVENT, onChange);
    };
  }, [isAuthenticated, loads, refetchIntegrations]);

  const value = useMemo<IntegrationContextType>(
    () => ({ integrations, loading, error, ...primary, setIntegrations, setError, refetchIntegrations }),
    [integrations, loading, error, primary, setIntegrations, refetchIntegrations],
  );
  return <IntegrationContext.Provider value={value}>{children}</IntegrationContext.Provider>;
}
