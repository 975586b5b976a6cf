/**
 * E-mail sign-in and sign-up as the sign-in card needs them: either a real session (a stored token
 * pair and the loaded profile), or the reason there is none. A user is never handed over without a
 * stored session, so the signed-in layout cannot appear only to be thrown back by its first request.
 */
import { isNonEmptyText } from '../utils/isNonEmptyText';
import { authService, type AuthResponse, type User } from './authService';
import { setTokenPair } from './tokenStore';

export type EmailAuthOutcome =
  | { status: 'signed-in'; user: User }
  /** The address must be verified first. */
  | { status: 'verification-required' }
  /** The backend accepted the request but started no session. */
  | { status: 'no-session' };

type WithTokenPair = AuthResponse & { token: string; refreshToken: string };

function hasTokenPair(answer: AuthResponse): answer is WithTokenPair {
  return isNonEmptyText(answer.token) && isNonEmptyText(answer.refreshToken);
}

/** Throws the request's failure unchanged. */
export async function signInWithEmail(email: string, password: string): Promise<EmailAuthOutcome> {
  const answer = await authService.login(email, password);
  if (answer.verificationRequired === true) return { status: 'verification-required' };
  // `login` has stored the pair and loaded the profile exactly when the answer carried both tokens.
  return hasTokenPair(answer) ? { status: 'signed-in', user: answer.user } : { status: 'no-session' };
}

/** Throws the request's failure unchanged; a pair stored before a failed profile load stays stored. */
export async function signUpWithEmail(email: string, password: string): Promise<EmailAuthOutcome> {
  const answer = await authService.register(email, password);
  if (answer.verificationRequired === true) return { status: 'verification-required' };
  if (!hasTokenPair(answer)) return { status: 'no-session' };
  await setTokenPair(answer.token, answer.refreshToken);
  return { status: 'signed-in', user: await authService.getProfile() };
}
