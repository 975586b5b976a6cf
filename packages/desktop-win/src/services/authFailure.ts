/**
 * What the sign-in card shows for a refused e-mail sign-in or sign-up: the verification notice when
 * the backend asks for it, a text pointing to the right sign-in button for accounts of an identity
 * provider, else the backend's own words.
 */
import { isApiError } from '../api/apiError';
import { getErrorMessage } from '../types/errors';
import { isRecord } from '../utils/isRecord';

const PROVIDER_ACCOUNT_TEXTS = new Map<string, string>([
  ['OAUTH_ACCOUNT_GOOGLE', 'This account uses Google sign-in. Click "Continue with Google" above.'],
  ['OAUTH_ACCOUNT_MICROSOFT', 'This account uses Microsoft sign-in. Click "Continue with Microsoft" above.'],
  ['OAUTH_ACCOUNT_APPLE', 'This account uses Apple sign-in. Sign in with Apple from a supported device.'],
  ['USER_EXISTS_GOOGLE', 'This email is registered with Google. Click "Continue with Google" above.'],
  ['USER_EXISTS_MICROSOFT', 'This email is registered with Microsoft. Click "Continue with Microsoft" above.'],
  ['USER_EXISTS_APPLE', 'This email is registered with Apple. Sign in with Apple from a supported device.'],
]);

type AuthFailure = { verificationRequired: true } | { verificationRequired: false; text: string };

export function readAuthFailure(error: unknown): AuthFailure {
  const body = isApiError(error) ? error.response?.data : undefined;
  if (isRecord(body) && body.verificationRequired === true) return { verificationRequired: true };
  const code = isRecord(body) && isRecord(body.error) ? body.error.code : undefined;
  const providerText = typeof code === 'string' ? PROVIDER_ACCOUNT_TEXTS.get(code) : undefined;
  return { verificationRequired: false, text: providerText ?? (getErrorMessage(error) || 'Authentication failed') };
}
