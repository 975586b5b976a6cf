/**
 * Addresses from the backend that these screens may open or show as links: http(s) only. A
 * `javascript:` or `data:` address run in the app's origin would reach the shell's commands.
 */
export function httpUrlOrNull(value: unknown): string | null {
  if (typeof value !== 'string' || !URL.canParse(value)) return null;
  const { protocol } = new URL(value);
  return protocol === 'http:' || protocol === 'https:' ? value : null;
}
