/**
 * The screens' front over the shared integration list, with the actions on a tool. Each screen that
 * calls it has its own busy flag, error text, wait dialog and OAuth attempt; only the list and its
 * loading and error are shared. Actions find a tool's API key with `toolKeyOf` over the listed rows,
 * since ids the backend assigns say nothing about the tool.
 *
 * Everything asynchronous checks, when it resumes, that the screen is still there and that no newer
 * start or Cancel has replaced it: an older answer never opens a dialog or shows a text over a newer
 * action, and nothing runs on after the screen (and with it the session's provider) has gone.
 */
import { useCallback, useEffect, useLayoutEffect, useRef, useState } from 'react';
import { getIntegrationGateLabel } from '../config/integrationRegistry';
import type { PreferredResources } from '../config/integrationResources';
import { useIntegrationContext } from '../contexts/IntegrationContext';
import { announceIntegrationDisconnected } from '../lib/appEvents';
import { describeFailure } from '../services/failureText';
import {
  choosePrimaryTool,
  disconnectTool,
  replaceSavedDestinations,
  testConnection,
  type ResourceWire,
} from '../services/integrationActions';
import {
  OAUTH_FINISH_PAUSE_MS,
  requestAuthorisation,
  verifyIntegrationConnected,
} from '../services/integrationConnect';
import {
  patchIntegrations,
  prettifyIntegrationName,
  withPrimaryFlags,
  withSavedDestinations,
} from '../services/integrationRows';
import { integrationTexts } from '../services/integrationTexts';
import { closeOAuthWindowQuietly, startOAuthAttempt, type OAuthAttempt } from '../services/oauthAttempt';
import { toolKeyOf } from '../services/toolKey';
import { getErrorMessage } from '../types/errors';
import type { IntegrationState } from '../types/integrations';
import type { Load } from '../lib/latestLoad';
import { useLatestLoad } from './useLatestLoad';
import { useToast } from './useToast';

const pause = (ms: number) => new Promise<void>((resolve) => setTimeout(resolve, ms));
const textOrNull = (value: unknown) => (typeof value === 'string' ? value : null);

export function useIntegrationStatus() {
  const { integrations, refetchIntegrations, loading, error, setIntegrations } = useIntegrationContext();
  const toast = useToast();

  const [busy, setBusy] = useState(false);
  const [ownError, setOwnError] = useState<string | null>(null);
  const [showAuthModal, setShowAuthModal] = useState(false);
  const [authIntegrationName, setAuthIntegrationName] = useState('');
  const [verifyingIntegrationId, setVerifyingIntegrationId] = useState<string | null>(null);

  const mounted = useRef(true);
  const list = useRef(integrations);
  /** Connection starts: a newer start, a Cancel or leaving the screen makes an older one's answers do nothing. */
  const starts = useLatestLoad();
  const attempt = useRef<OAuthAttempt | null>(null);
  const latest = useRef({ toast, refetchIntegrations });
  // The actions read the newest list and helpers: refreshed as each render commits, before any handler runs.
  useLayoutEffect(() => {
    list.current = integrations;
    latest.current = { toast, refetchIntegrations };
  });

  useEffect(() => {
    mounted.current = true;
    return () => {
      // Leaving the screen: the attempt stops listening and polling; a window or page stays open.
      mounted.current = false;
      attempt.current?.stop();
      attempt.current = null;
    };
  }, []);

  const labelOf = useCallback((nameOrId: string) => prettifyIntegrationName(nameOrId, list.current), []);

  /** The API key of the tool an action names (row id, key, name or type); the text itself for no known tool. */
  const keyOf = useCallback((idOrKey: string): string => toolKeyOf(idOrKey, list.current) ?? idOrKey, []);

  const closeDialog = useCallback(() => {
    setShowAuthModal(false);
    setAuthIntegrationName('');
  }, []);

  const updateIntegration = useCallback(
    (nameOrId: string, fields: Partial<IntegrationState>) =>
      setIntegrations((tools) => patchIntegrations(tools, nameOrId, fields)),
    [setIntegrations],
  );

  /** After a sign-in: ask the backend, reload, then the toast or the failure text. */
  const finishAttempt = useCallback(
    async (key: string, start: Load) => {
      const label = labelOf(key);
      await pause(OAUTH_FINISH_PAUSE_MS);
      if (!start.current()) return;
      const connected = await verifyIntegrationConnected(key);
      if (!start.current()) return;
      await latest.current.refetchIntegrations();
      if (!start.current()) return;
      closeDialog();
      if (connected) latest.current.toast.success(integrationTexts.connectedToast(label));
      else setOwnError(integrationTexts.signInIncomplete(label));
    },
    [labelOf, closeDialog],
  );

  const beginAttempt = useCallback(
    (key: string, url: string, start: Load) => {
      const label = labelOf(key);
      setAuthIntegrationName(label);
      setShowAuthModal(true);
      attempt.current?.stop();
      const started = startOAuthAttempt({
        key,
        label,
        url,
        onFocus: () => void latest.current.refetchIntegrations(),
        onOutcome: (outcome) => {
          if (attempt.current !== started) return;
          attempt.current = null;
          if (!start.current()) return;
          if (outcome.kind === 'failed') {
            closeDialog();
            setOwnError(outcome.text);
            return;
          }
          if (started.kind === 'browser') closeDialog();
          void finishAttempt(key, start);
        },
      });
      attempt.current = started;
    },
    [labelOf, closeDialog, finishAttempt],
  );

  const connectIntegration = useCallback(
    async (idOrKey: string) => {
      const key = toolKeyOf(idOrKey, list.current);
      const listed = key === null ? undefined : list.current.find((tool) => toolKeyOf(tool) === key);
      if (listed?.gated) {
        const gate = listed.gateLabel ?? getIntegrationGateLabel(listed.name) ?? 'Coming Soon';
        latest.current.toast.info(`${listed.name} ${gate}`);
        return;
      }
      const start = starts.begin();
      attempt.current?.stop();
      attempt.current = null;
      setOwnError(null);
      if (key === null) {
        setOwnError(integrationTexts.unknownTool(idOrKey));
        return;
      }
      setBusy(true);
      try {
        const answer = await requestAuthorisation(key);
        if (!start.current()) return;
        switch (answer.kind) {
          case 'url':
            beginAttempt(key, answer.url, start);
            break;
          case 'unsafe-url':
            console.error(`Failed to connect to ${key}: the authorisation address is not http(s)`);
            setOwnError(key === 'trello' ? integrationTexts.windowOpenFailed() : integrationTexts.browserOpenFailed());
            break;
          case 'manual-setup':
            setAuthIntegrationName('');
            setShowAuthModal(true);
            break;
          case 'none': {
            // Nothing to sign in to: only the backend can say whether the tool is connected now.
            const connected = await verifyIntegrationConnected(key);
            if (!start.current()) return;
            void latest.current.refetchIntegrations();
            if (connected) latest.current.toast.success(integrationTexts.connectedToast(key));
            else setOwnError(integrationTexts.signInIncomplete(labelOf(key)));
            break;
          }
        }
      } catch (failure) {
        console.error(`Failed to connect to ${key}:`, describeFailure(failure));
        if (start.current()) setOwnError(getErrorMessage(failure));
      } finally {
        if (mounted.current) setBusy(false);
      }
    },
    [beginAttempt, labelOf, starts],
  );

  const cancelOAuthAttempt = useCallback(() => {
    starts.supersede();
    attempt.current?.stop();
    attempt.current = null;
    closeDialog();
    void closeOAuthWindowQuietly();
  }, [closeDialog, starts]);

  const verifyIntegration = useCallback(
    async (id: string) => {
      const key = keyOf(id);
      const label = labelOf(id);
      setVerifyingIntegrationId(id);
      setOwnError(null);
      try {
        const answer = await testConnection(key);
        await latest.current.refetchIntegrations();
        if (!mounted.current) return;
        if (answer.connected) {
          latest.current.toast.success(integrationTexts.verified(label, answer.workspaceName || answer.userEmail));
        } else {
          if (answer.disconnectedReason === 'INTEGRATION_DISCONNECTED') {
            announceIntegrationDisconnected({ integrationType: key.toUpperCase(), source: 'verify' });
          }
          setOwnError(integrationTexts.noLongerConnected(label));
        }
      } catch (failure) {
        console.error(`Failed to verify ${key}:`, describeFailure(failure));
        if (mounted.current) setOwnError(getErrorMessage(failure));
      } finally {
        if (mounted.current) setVerifyingIntegrationId((running) => (running === id ? null : running));
      }
    },
    [keyOf, labelOf],
  );

  const deleteIntegration = useCallback(
    async (id: string) => {
      const key = keyOf(id);
      try {
        await disconnectTool(key);
        await latest.current.refetchIntegrations();
        if (mounted.current) latest.current.toast.success(integrationTexts.disconnected(key));
      } catch (failure) {
        console.error(`Failed to delete ${key} integration:`, describeFailure(failure));
        // The backend may have disconnected the tool before failing.
        await latest.current.refetchIntegrations();
        if (mounted.current) setOwnError(getErrorMessage(failure));
      }
    },
    [keyOf],
  );

  const setPrimaryIntegration = useCallback(
    async (id: string) => {
      const key = keyOf(id);
      try {
        await choosePrimaryTool(key.toUpperCase());
        if (!mounted.current) return;
        setIntegrations((tools) => withPrimaryFlags(tools, id));
        latest.current.toast.success(integrationTexts.primaryUpdated());
      } catch (failure) {
        console.error(`Failed to update primary integration ${key}:`, describeFailure(failure));
        if (mounted.current) setOwnError(getErrorMessage(failure));
      }
    },
    [keyOf, setIntegrations],
  );

  const setPreferredResources = useCallback(
    async (id: string, value: PreferredResources) => {
      if (list.current.length === 0) {
        setOwnError(integrationTexts.notLoaded());
        return;
      }
      const tool = list.current.find((candidate) => candidate.id === id);
      if (!tool) {
        setOwnError(integrationTexts.notFound(id));
        return;
      }
      const key = keyOf(id);
      const resources: ResourceWire[] = value.items.map((item) => ({
        resourceType: item.type ?? value.type,
        externalResourceId: item.id,
        name: item.name,
        workspaceId: textOrNull(item.metadata?.workspaceId),
        workspaceName: textOrNull(item.metadata?.workspaceName),
      }));
      try {
        const saved = await replaceSavedDestinations(key, resources);
        if (!mounted.current) return;
        const now = new Date().toISOString();
        setIntegrations((tools) =>
          tools.map((candidate) => (candidate.id === id ? withSavedDestinations(candidate, saved, now) : candidate)),
        );
        latest.current.toast.success(integrationTexts.destinationsUpdated(value.type));
      } catch (failure) {
        console.error(`Failed to update preferred resources for ${key}:`, describeFailure(failure));
        if (mounted.current) setOwnError(getErrorMessage(failure));
      }
    },
    [keyOf, setIntegrations],
  );

  // A failed load of the list stays until a reload succeeds: without it there is nothing to show.
  const dismissError = useCallback(() => setOwnError(null), []);

  return {
    integrations,
    refetchIntegrations,
    /** Only the screen's own failure can be put away; none to put away when it shows none. */
    dismissError: ownError === null ? undefined : dismissError,
    loading: busy || loading,
    error: ownError ?? error,
    showAuthModal,
    authIntegrationName,
    verifyingIntegrationId,
    updateIntegration,
    connectIntegration,
    cancelOAuthAttempt,
    verifyIntegration,
    deleteIntegration,
    setPrimaryIntegration,
    setPreferredResources,
    prettifyIntegrationName: labelOf,
  };
}
