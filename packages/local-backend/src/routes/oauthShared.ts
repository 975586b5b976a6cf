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

/** The stand-in's own authorisation page of a provider, on this backend's host. */
export function ownAuthorizePage(origin: string, providerKey: string): string {
  return `${origin}/oauth/${providerKey}/authorize`;
}

export function authorizationUrl(
  authorizeUrl: string | undefined,
  origin: string,
  providerKey: string,
  state: string,
): string {
  const url = new URL(authorizeUrl ?? ownAuthorizePage(origin, providerKey));
  url.searchParams.set('client_id', CLIENT_ID);
  url.searchParams.set('redirect_uri', callbackUrl(origin, providerKey));
  url.searchParams.set('response_type', 'code');
  url.searchParams.set('state', state);
  return url.toString();
}

const PROVIDER_KEYS = new Map<string, string>([
  ...Object.entries(IDENTITY_PROVIDERS).map(([key, provider]) => [provider.authorizeUrl, key] as [string, string]),
  ...Object.values(TOOLS).flatMap((tool) =>
    tool.authorizeUrl === undefined ? [] : [[tool.authorizeUrl, tool.key] as [string, string]],
  ),
]);

const OWN_PAGE = /^\/oauth\/([a-z]+)\/authorize$/;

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
  const redirect = url.searchParams.get('redirect_uri');
  if (!redirect || !URL.canParse(redirect)) return undefined;
  const backend = new URL(redirect).origin;
  // An address already on the backend host is the page itself.
  const own = OWN_PAGE.exec(url.pathname)?.[1];
  if (own && url.origin === backend && Object.values(TOOLS).some((tool) => tool.key === own && !tool.authorizeUrl)) {
    return url.toString();
  }
  const providerKey = PROVIDER_KEYS.get(`${url.origin}${url.pathname}`);
  if (!providerKey) return undefined;
  return `${ownAuthorizePage(backend, providerKey)}${url.search}`;
}
