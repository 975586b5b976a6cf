/**
 * Reset and verification links: the one-time token a `quorvane://` link (or the page address)
 * brings back from the backend's e-mails. Tokens live only in the sign-in card's state and never
 * appear in a log line.
 */
type AuthLinkKind = 'reset-password' | 'verify-email';

export interface AuthLink {
  kind: AuthLinkKind;
  token: string;
}

/**
 * The backend issues 64 hexadecimal characters; anything far longer is a damaged or forged link,
 * and is refused here rather than sent on (a megabyte token would not even fit a request line).
 */
export const MAX_TOKEN_LENGTH = 2048;

/** Links whose token cannot be used: taken as their kind, so the card can say so. */
export interface UnusableAuthLink {
  kind: AuthLinkKind;
  token: null;
}

/** Tested in this order: a reset link wins over a verification link within one URL. */
const KINDS: readonly AuthLinkKind[] = ['reset-password', 'verify-email'];

/**
 * The token of `url` for `prefix`: the query's non-empty `token` (query-decoded), else the second
 * path piece when the first equals `prefix` (taken as written, not decoded). For `quorvane://word/x`
 * the word is the URL's host, not part of its path, so it yields no token.
 */
export function parseTokenFromUrl(url: string, prefix: string): string | null {
  let parsed: URL;
  try {
    parsed = new URL(url);
  } catch {
    return null;
  }
  const fromQuery = parsed.searchParams.get('token');
  if (fromQuery) return fromQuery;
  const pieces = parsed.pathname.split('/').filter((piece) => piece !== '');
  return pieces.length >= 2 && pieces[0] === prefix ? (pieces[1] ?? null) : null;
}

/**
 * The first URL of the list that is a reset or verification link with a token. A URL is tested for
 * a reset token first. A token beyond `MAX_TOKEN_LENGTH` makes the link unusable.
 */
export function findAuthLink(urls: readonly string[]): AuthLink | UnusableAuthLink | null {
  for (const url of urls) {
    for (const kind of KINDS) {
      if (!url.includes(kind)) continue;
      const token = parseTokenFromUrl(url, kind);
      if (token === null) continue;
      return token.length <= MAX_TOKEN_LENGTH ? { kind, token } : { kind, token: null };
    }
  }
  return null;
}

/** The link carried by the page address's query (`token` and `action`), if any. */
export function linkFromPageQuery(search: string): AuthLink | UnusableAuthLink | null {
  const query = new URLSearchParams(search);
  const token = query.get('token');
  const action = query.get('action');
  if (!token || (action !== 'reset-password' && action !== 'verify-email')) return null;
  return token.length <= MAX_TOKEN_LENGTH ? { kind: action, token } : { kind: action, token: null };
}
