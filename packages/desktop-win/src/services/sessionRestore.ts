/**
 * Restoring the stored sign-in at start. Only the backend can say a session is over: a 401 or 403
 * clears the stored pair (unless another session has begun meanwhile), while no answer or a server
 * error leaves it for the next start.
 */
import { authService, type User } from './authService';
import { describeFailure, failureStatus } from './failureText';
import { forgoStartLinks } from './startLink';
import { clearSession, readSession, type StoredSession } from './tokenStore';

/** The signed-in user, or null when there is no usable stored sign-in. */
export async function restoreSession(): Promise<User | null> {
  let stored: StoredSession;
  try {
    stored = await readSession();
  } catch (error) {
    // An unreadable store is left as it is: the next sign-in writes over it.
    console.warn('[Session] Could not read the stored session:', describeFailure(error));
    return null;
  }
  if (!stored.accessToken) return null;

  try {
    const user = await authService.getProfile();
    forgoStartLinks();
    return user;
  } catch (error) {
    console.error('Failed to validate session:', describeFailure(error));
    const status = failureStatus(error);
    if (status === 401 || status === 403) {
      try {
        await clearSession(stored.id);
      } catch (clearError) {
        console.warn('[Session] Could not clear the refused session:', describeFailure(clearError));
      }
    }
    return null;
  }
}
