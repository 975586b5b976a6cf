import { useCallback, useEffect, useRef, useState } from 'react';
import { AUTH_REFRESHED_EVENT, AUTH_UNAUTHORIZED_EVENT, SESSION_NOT_SAVED_EVENT } from '../lib/appEvents';
import { createLatestLoad } from '../lib/latestLoad';
import { authService, type User } from '../services/authService';
import { describeFailure } from '../services/failureText';
import { restoreSession } from '../services/sessionRestore';
import { sessionTexts } from '../services/sessionStoreText';
import { clearSession, currentSession } from '../services/tokenStore';
import type { AuthState } from '../types/app';
import { isRecord } from '../utils/isRecord';

/**
 * A backend that takes no answer at all (a dropped network, a captive portal) must not hold the
 * window on "Loading..." forever: after this long the sign-in card shows. A restore that still
 * succeeds later signs the user in then, but only while the card is untouched: once the user has
 * clicked or typed on it, the late answer is dropped (the stored session stays for the next start).
 */
export const RESTORE_DEADLINE_MS = 15_000;

interface SessionOptions {
  /** Runs first when the backend ends the session, e.g. to leave the compact layout. */
  beforeSessionExpires: () => Promise<void>;
  /** Runs whenever a session ends, by sign-out or by the backend. */
  onSessionEnd: () => void;
  /** Something about the session store the user must know (it could not save or remove a session). */
  onSessionNotice: (text: string) => void;
}

/** The refresh answer's user as sent, when it is a user record at all. */
function refreshedUser(detail: unknown): User | null {
  const user = isRecord(detail) ? detail.user : undefined;
  return isRecord(user) && typeof user.id === 'string' && typeof user.email === 'string'
    ? (user as unknown as User)
    : null;
}

/**
 * The signed-in user: restored once at mount, set by a sign-in, ended by sign-out or by the HTTP
 * client's session events.
 */
export function useSession({ beforeSessionExpires, onSessionEnd, onSessionNotice }: SessionOptions) {
  const [auth, setAuth] = useState<AuthState>({ user: null, loading: true });
  // A session that starts or ends supersedes the restore still running, so it cannot undo either.
  // The hook lives as long as the page, so nothing else ends the restore.
  const [restores] = useState(() => createLatestLoad({ session: null }));
  const restoreStarted = useRef(false);
  const cardTouched = useRef(false);
  const options = useRef({ beforeSessionExpires, onSessionEnd, onSessionNotice });
  useEffect(() => {
    options.current = { beforeSessionExpires, onSessionEnd, onSessionNotice };
  });

  const endSession = useCallback(() => {
    restores.supersede();
    setAuth({ user: null, loading: false });
    options.current.onSessionEnd();
  }, [restores]);

  const onAuthSuccess = useCallback(
    (user: User) => {
      restores.supersede();
      setAuth({ user, loading: false });
    },
    [restores],
  );

  /** The user clicked or typed on the sign-in card: a late restore must not replace it now. */
  const noteCardActivity = useCallback(() => {
    cardTouched.current = true;
  }, []);

  const setTurboMode = useCallback((turboMode: boolean) => {
    setAuth((current) => (current.user ? { ...current, user: { ...current.user, turboMode } } : current));
  }, []);

  /**
   * Never throws. When the store cannot remove the saved session (a read-only data folder) the user
   * stays signed in, and is told why: the backend's logout has already gone out.
   */
  const signOut = useCallback(async () => {
    try {
      await authService.logout();
    } catch (error) {
      console.error('[Session] Sign-out failed:', describeFailure(error));
      options.current.onSessionNotice(sessionTexts.notRemoved(error));
      return;
    }
    endSession();
  }, [endSession]);

  useEffect(() => {
    if (restoreStarted.current) return;
    restoreStarted.current = true;
    const restore = restores.begin();
    const deadline = setTimeout(() => {
      if (restore.current()) setAuth((current) => (current.loading ? { user: null, loading: false } : current));
    }, RESTORE_DEADLINE_MS);
    void restoreSession().then((user) => {
      clearTimeout(deadline);
      if (restore.current() && !cardTouched.current) setAuth({ user, loading: false });
    });
  }, [restores]);

  useEffect(() => {
    const onUnauthorized = () => {
      // The client announces only the end of the stored session; a sign-in while the layout
      // changes back makes this announcement old news.
      const ended = currentSession();
      void options.current.beforeSessionExpires().then(() => {
        if (currentSession() !== ended) return;
        void clearSession(ended).catch(() => undefined);
        endSession();
      });
    };
    const onRefreshed = (event: WindowEventMap[typeof AUTH_REFRESHED_EVENT]) => {
      const user = refreshedUser(event.detail);
      // A refresh that finishes after the session ended must not sign anyone back in.
      if (user) setAuth((current) => (current.user || current.loading ? { user, loading: false } : current));
    };
    const onNotSaved = (event: WindowEventMap[typeof SESSION_NOT_SAVED_EVENT]) =>
      options.current.onSessionNotice(event.detail);
    window.addEventListener(AUTH_UNAUTHORIZED_EVENT, onUnauthorized);
    window.addEventListener(AUTH_REFRESHED_EVENT, onRefreshed);
    window.addEventListener(SESSION_NOT_SAVED_EVENT, onNotSaved);
    return () => {
      window.removeEventListener(AUTH_UNAUTHORIZED_EVENT, onUnauthorized);
      window.removeEventListener(AUTH_REFRESHED_EVENT, onRefreshed);
      window.removeEventListener(SESSION_NOT_SAVED_EVENT, onNotSaved);
    };
  }, [endSession]);

  return { auth, onAuthSuccess, noteCardActivity, setTurboMode, signOut };
}
