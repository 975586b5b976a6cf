/**
 * Addresses of the OAuth round trip. Clients receive the provider's real authorisation address
 * (their own and the shell's URL checks admit only those hosts); the stand-in serves a page of its
 * own in the provider's place, reached with `localProviderPage`.
 */
import { INTEGRATION_OAUTH_CALLBACK_PATH_SUFFIX } from '../contracts.js';
import { IDENTITY_PROVIDERS, TOOLS } from '../tools.js';

export const CLIENT_ID = 'quorvane-local-backend';

/** Where a provider sends the browser back to: `/auth/<provider or tool key>/callback`. */
export function callbackUrl(origin: string, providerKey: string): string {
  return `${origin}/auth/${providerKey}${INTEGRATION_OAUTH_CALLBACK_PATH_SUFFIX}`;
}

export function authorizationUrl(
  authorizeUrl: string,
  origin: string,
  providerKey: string,
  state: string,
): string {
  const url = new URL(authorizeUrl);
  url.searchParams.set('client_id', CLIENT_ID);
  url.searchParams.set('redirect_uri', callbackUrl(origin, providerKey));
  url.searchParams.set('response_type', 'code');
  url.searchParams.set('state', state);
  return url.toString();
}

const PROVIDER_KEYS = new Map<string, string>([
  ...Object.entries(IDENTITY_PROVIDERS).map(
    ([key, provider]) => [provider.authorizeUrl, key] as [string, string],
  ),
  ...Object.values(TOOLS).map((tool) => [tool.authorizeUrl, tool.key] as [string, string]),
]);

/**
 * The stand-in's page for an authorisation address it handed out: same query, served by the
 * stand-in that the address's `redirect_uri` points at. Undefined for any other address.
 */
export function localProviderPage(authUrl: string): string | undefined {
  let url: URL;
  try {
    url = new URL(authUrl);
  } catch {
    return undefined;
  }
  const providerKey = PROVIDER_KEYS.get(`${url.origin}${url.pathname}`);
  const redirect = url.searchParams.get('redirect_uri');
  if (!providerKey || !redirect || !URL.canParse(redirect)) return undefined;
  return `${new URL(redirect).origin}/oauth/${providerKey}/authorize${url.search}`;
}
