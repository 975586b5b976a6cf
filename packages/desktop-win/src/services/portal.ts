/** The hand-off to the service's web portal, where the account itself is managed. */
import { openExternal } from '@quorvane/shell-api';
import { getPortalAuthKey } from './accountService';
import { describeFailure } from './failureText';

export const WEB_PORTAL_ORIGIN = 'https://app.quorvane.com';

function portalSignInUrl(authKey: string): string {
  return `${WEB_PORTAL_ORIGIN}/portal?authKey=${encodeURIComponent(authKey)}`;
}

/**
 * Opens the portal already signed in; when the key or the opening fails, opens the portal's root so
 * the user can sign in there by hand. Never throws.
 */
export async function openAccountPortal(): Promise<void> {
  try {
    await openExternal(portalSignInUrl(await getPortalAuthKey()));
  } catch (error) {
    console.error('[Portal] Failed to get auth key:', describeFailure(error));
    try {
      await openExternal(`${WEB_PORTAL_ORIGIN}/`);
    } catch (fallbackError) {
      console.error('[Portal] Could not open the portal:', describeFailure(fallbackError));
    }
  }
}
