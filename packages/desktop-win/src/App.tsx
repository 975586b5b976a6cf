import { useCallback, useEffect, useMemo, useState } from 'react';
import { DesktopAuthCard } from './components/DesktopAuthCard';
import { ErrorBoundary } from './components/ErrorBoundary';
import { LoadingScreen } from './components/LoadingScreen';
import { SignedInLayout } from './components/SignedInLayout';
import { apiClient } from './api/client';
import { API_URL } from './config/api';
import { ToastProvider } from './contexts/ToastProvider';
import { useAppMode } from './hooks/useAppMode';
import { useAppRecorder } from './hooks/useAppRecorder';
import { useCaptureSummary } from './hooks/useCaptureSummary';
import { useGlobalCapture } from './hooks/useGlobalCapture';
import { useSession } from './hooks/useSession';
import { useWindowSetup } from './hooks/useWindowSetup';
import { startIntegrationEventStream, stopIntegrationEventStream } from './services/integrationEvents';
import type { ActiveView } from './types/app';

/**
 * Decides what the window shows (the loading text, the sign-in card or the signed-in application)
 * and owns what the signed-in screens share: the user, the view, the layout, the recorder and the
 * capture summary.
 */
export function AppContent() {
  const { appMode, switchToFullApp } = useAppMode();
  const [activeView, setActiveView] = useState<ActiveView>('main');
  const [hasResized, setHasResized] = useState(false);
  const { recordingState, discardRecording } = useAppRecorder();
  const { callbacks, resetSummary } = useCaptureSummary();

  // Whatever was captured belongs to the session that ends: it is never sent under the next sign-in.
  const onSessionEnd = useCallback(() => {
    discardRecording();
    resetSummary();
    setHasResized(false);
  }, [discardRecording, resetSummary]);

  const beforeSessionExpires = useCallback(
    () => (appMode === 'mini' ? switchToFullApp('Failed to switch to full app:') : Promise.resolve()),
    [appMode, switchToFullApp],
  );

  const { auth, onAuthSuccess, noteCardActivity, setTurboMode, signOut } = useSession({
    beforeSessionExpires,
    onSessionEnd,
  });
  const { user } = auth;
  const signedIn = user !== null;

  useGlobalCapture(() => {
    void (async () => {
      if (appMode === 'mini') await switchToFullApp('[global-capture] Failed to expand from mini HUD:');
      setActiveView('main');
    })();
  }, appMode);

  useEffect(() => {
    if (!signedIn) return;
    // The stream talks to the same backend as every other request.
    startIntegrationEventStream(apiClient.defaults.baseURL ?? API_URL);
    return stopIntegrationEventStream;
  }, [signedIn]);

  const markResized = useCallback(() => setHasResized(true), []);
  useWindowSetup(signedIn && appMode === 'full' && !hasResized, user, markResized);

  const viewProps = useMemo(
    () => ({ turboMode: user?.turboMode ?? false, onTurboModeChange: setTurboMode, recordingState, ...callbacks }),
    [user?.turboMode, setTurboMode, recordingState, callbacks],
  );

  if (auth.loading) return <LoadingScreen />;
  if (!user) {
    return (
      <div id="app-window" onPointerDownCapture={noteCardActivity} onKeyDownCapture={noteCardActivity}>
        <DesktopAuthCard onAuthSuccess={onAuthSuccess} />
      </div>
    );
  }
  return (
    <SignedInLayout
      user={user}
      activeView={activeView}
      setActiveView={setActiveView}
      onSignOut={signOut}
      viewProps={viewProps}
    />
  );
}

export default function AppWithBoundary() {
  return (
    <ErrorBoundary>
      <ToastProvider>
        <AppContent />
      </ToastProvider>
    </ErrorBoundary>
  );
}
