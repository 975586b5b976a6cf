/**
 * Removes secrets from anything about to leave the machine in a crash report: the values of members
 * named like a credential (`token`, `refreshToken`, `accessToken`, `key`, `authKey`, `ticket`,
 * `password`, and the `Authorization` header), the same names in query strings and JSON texts, and
 * bearer tokens in any text.
 */

export const FILTERED = '[Filtered]';

const SECRET_NAMES = ['token', 'refreshToken', 'accessToken', 'key', 'authKey', 'ticket', 'password'];
const SECRET_MEMBERS = new Set([...SECRET_NAMES, 'authorization'].map((name) => name.toLowerCase()));
const NAMES = SECRET_NAMES.join('|');

/** `name=value` in a URL, a form body or a log line; the name must not be the tail of a longer word. */
const QUERY_PAIR = new RegExp(`(?<![A-Za-z0-9_])(${NAMES})=[^&#\\s"'<>]*`, 'gi');
/** `"name": "value"` inside a JSON text. */
const JSON_PAIR = new RegExp(`("(?:${NAMES})"\\s*:\\s*)"(?:[^"\\\\]|\\\\.)*"`, 'gi');
const BEARER = /\bBearer\s+[A-Za-z0-9\-._~+/]+=*/gi;

/** Deep limit; what lies deeper is dropped rather than sent unchecked. */
const MAX_DEPTH = 32;

export function scrubText(text: string): string {
  return text
    .replace(QUERY_PAIR, `$1=${FILTERED}`)
    .replace(JSON_PAIR, `$1"${FILTERED}"`)
    .replace(BEARER, `Bearer ${FILTERED}`);
}

/**
 * A scrubbed copy of `value`. Plain objects and arrays are copied; other objects are left as they
 * are (the SDK turns everything into plain data before an event is sent, and events are scrubbed
 * again then).
 */
export function scrubSecrets<T>(value: T): T {
  return scrub(value, 0, new WeakSet()) as T;
}

/** `ancestors` holds the objects on the current path, so a cycle ends while shared parts are kept. */
function scrub(value: unknown, depth: number, ancestors: WeakSet<object>): unknown {
  if (typeof value === 'string') return scrubText(value);
  if (typeof value !== 'object' || value === null) return value;
  if (!Array.isArray(value) && !isPlainObject(value)) return value;
  if (depth >= MAX_DEPTH || ancestors.has(value)) return FILTERED;
  ancestors.add(value);
  const copy = Array.isArray(value)
    ? value.map((item) => scrub(item, depth + 1, ancestors))
    : Object.fromEntries(
        Object.entries(value).map(([name, member]) => [
          name,
          isSecretMember(name, member) ? FILTERED : scrub(member, depth + 1, ancestors),
        ]),
      );
  ancestors.delete(value);
  return copy;
}

function isSecretMember(name: string, member: unknown): boolean {
  return SECRET_MEMBERS.has(name.toLowerCase()) && member !== null && member !== undefined;
}

function isPlainObject(value: object): boolean {
  const prototype: unknown = Object.getPrototypeOf(value);
  return prototype === Object.prototype || prototype === null;
}
