/**
 * A link from the backend that the client may open or render: an absolute http or https address.
 * Any other scheme (`javascript:`, `file:`, `data:`, a custom one) and anything unparsable is null,
 * so such a value is neither opened nor shown as a link.
 */
export function httpUrl(value: unknown): string | null {
  if (typeof value !== 'string' || value.trim() === '') return null;
  try {
    const url = new URL(value.trim());
    return url.protocol === 'http:' || url.protocol === 'https:' ? url.href : null;
  } catch {
    return null;
  }
}
