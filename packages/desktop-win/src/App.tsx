import { useCallback, useEffect, useMemo, useState } from 'react';
import { DesktopAuthCard } from './components/DesktopAuthCard';
import { ErrorBoundary } from './components/ErrorBoundary';
import { LoadingScreen } from './components/LoadingScreen';
import { CaptureHUD } from './components/CaptureHUD';
import { SignedInLayout } from './components/SignedInLayout';
import { apiClient } from './api/client';
import { API_URL } from './config/api';
import { ToastProvider } from './contexts/ToastProvider';
import { CaptureFlowContext, CaptureLevelsContext } from './contexts/captureFlowContext';
import { useAppMode } from './hooks/useAppMode';
import { useAppRecorder } from './hooks/useAppRecorder';
import { RECORDING_INTERRUPTED, useKeptCapture } from './hooks/useKeptCapture';
import { useGlobalCapture } from './hooks/useGlobalCapture';
import { useSession } from './hooks/useSession';
import { useToast } from './hooks/useToast';
import { useFlowToasts } from './hooks/useFlowToasts';
import { prepareAudioCapture } from './recorder/createAudioCapture';
import { forgetKept } from './recorder/keptCapture';
import type { User } from './services/authService';
import { useWindowSetup } from './hooks/useWindowSetup';
import { startIntegrationEventStream, stopIntegrationEventStream } from './services/integrationEvents';
import type { ActiveView } from './types/app';

/**
 * Decides what the window shows (the loading text, the sign-in card or the signed-in application)
 * and owns what the signed-in screens share: the user, the view, the layout, the recorder and the
 * capture summary.
 */
export function AppContent() {
  const { appMode, switchToMiniHUD, switchToFullApp } = useAppMode();
  const [activeView, setActiveView] = useState<ActiveView>('main');
  const [hasResized, setHasResized] = useState(false);
  const { flow, levels, discardRecording, keptParts } = useAppRecorder();

  // Whatever was captured belongs to the session that ends: it is never sent under the next sign-in.
  const onSessionEnd = useCallback(() => {
    discardRecording();
    setHasResized(false);
  }, [discardRecording]);

  // Also waits for a switch into the HUD still under way, so the sign-in card never lands in it.
  const beforeSessionExpires = useCallback(() => switchToFullApp(), [switchToFullApp]);

  const toast = useToast();
  useFlowToasts(flow);
  // Kept until dismissed: it tells the user something they must act on.
  const onSessionNotice = useCallback((text: string) => void toast.error(text, { durationMs: 0 }), [toast]);

  const { auth, onAuthSuccess, noteCardActivity, setTurboMode, signOut } = useSession({
    beforeSessionExpires,
    onSessionEnd,
    onSessionNotice,
  });
  const { user } = auth;
  const signedIn = user !== null;
  // A web process that ends costs nothing made: the held recording and review come back on reload.
  // A take it cut short is lost, and the user is told so until they dismiss it.
  const onRecordingInterrupted = useCallback(() => void toast.error(RECORDING_INTERRUPTED, { durationMs: 0 }), [toast]);
  useKeptCapture(keptParts, user?.id ?? null, onRecordingInterrupted);
  // A sign-in on the card begins a new session: what an earlier one kept is never brought into it,
  // not even for the same account; only the session restored after a reload gets its state back.
  const onCardSignIn = useCallback(
    (signedInUser: User) => {
      forgetKept();
      onAuthSuccess(signedInUser);
    },
    [onAuthSuccess],
  );

  // Always asked of the shell: a switch into the HUD may still be under way, and this one waits for it.
  useGlobalCapture(() => {
    void (async () => {
      await switchToFullApp('[global-capture] Failed to expand from mini HUD:');
      setActiveView('main');
    })();
  }, appMode);

  // Turbo mode decides a parse's fate as it arrives, in whichever layout: the flow follows the user's.
  const turboMode = user?.turboMode ?? false;
  useEffect(() => flow.dispatch({ type: 'turbo', on: turboMode }), [flow, turboMode]);

  // The first take of a session captures from the click, not once the capture path has loaded.
  useEffect(() => {
    if (signedIn) void prepareAudioCapture();
  }, [signedIn]);

  useEffect(() => {
    if (!signedIn) return;
    // The stream talks to the same backend as every other request.
    startIntegrationEventStream(apiClient.defaults.baseURL ?? API_URL);
    return stopIntegrationEventStream;
  }, [signedIn]);

  // The HUD is only for a signed-in user; a sign-out that ends while the HUD is entered leaves it.
  useEffect(() => {
    if (!signedIn && appMode === 'mini') void switchToFullApp();
  }, [signedIn, appMode, switchToFullApp]);

  const expand = useCallback(() => void switchToFullApp(), [switchToFullApp]);
  const enterHUD = useCallback(() => void switchToMiniHUD(), [switchToMiniHUD]);

  const markResized = useCallback(() => setHasResized(true), []);
  useWindowSetup(signedIn && appMode === 'full' && !hasResized, user, markResized);

  const viewProps = useMemo(
    () => ({ turboMode: user?.turboMode ?? false, onTurboModeChange: setTurboMode }),
    [user?.turboMode, setTurboMode],
  );

  if (auth.loading) return <LoadingScreen />;
  if (!user) {
    return (
      <div id="app-window" onPointerDownCapture={noteCardActivity} onKeyDownCapture={noteCardActivity}>
        <DesktopAuthCard onAuthSuccess={onCardSignIn} />
      </div>
    );
  }
  return (
    <CaptureFlowContext.Provider value={flow}>
      <CaptureLevelsContext.Provider value={levels}>
        {appMode === 'mini' ? (
          <div id="app-window">
            <CaptureHUD onExpand={expand} />
          </div>
        ) : (
          <SignedInLayout
            user={user}
            activeView={activeView}
            setActiveView={setActiveView}
            onSignOut={signOut}
            onSwitchToMiniHUD={enterHUD}
            viewProps={viewProps}
          />
        )}
      </CaptureLevelsContext.Provider>
    </CaptureFlowContext.Provider>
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
