/**
 * The one way to tell which task tool something names. Rows the backend assigns an `id` to say
 * nothing about the tool through that id, so a row's key comes from its type, then its name, and
 * from its id only in the client's own placeholder form (`asana_placeholder`).
 */
import { toRegistryKey, type EnabledIntegrationType } from '../config/integrationRegistry';

const PLACEHOLDER_SUFFIX = '_placeholder';

/** The id of a tool whose row carries none. */
export function placeholderId(key: EnabledIntegrationType): string {
  return `${key}${PLACEHOLDER_SUFFIX}`;
}

/** Any of the shapes a tool row comes in: the backend's wire row or the client's own record. */
export interface ToolRow {
  id?: unknown;
  type?: unknown;
  integrationType?: unknown;
  name?: unknown;
}

/** A key, display name, wire type or placeholder id, in any letter case and with spaces around. */
function keyOfText(value: unknown): EnabledIntegrationType | null {
  if (typeof value !== 'string') return null;
  const bare = value.trim().toLowerCase();
  return toRegistryKey(bare.endsWith(PLACEHOLDER_SUFFIX) ? bare.slice(0, -PLACEHOLDER_SUFFIX.length) : bare);
}

/**
 * The registry key of a tool row, or of a text naming a tool. A text that is the id of a row in
 * `listed` stands for that row, so a backend-assigned id still finds its tool.
 */
export function toolKeyOf(
  ref: ToolRow | string | null | undefined,
  listed: readonly ToolRow[] = [],
): EnabledIntegrationType | null {
  if (ref === null || ref === undefined) return null;
  if (typeof ref === 'string') {
    const row = listed.find((tool) => tool.id === ref);
    return row ? toolKeyOf(row) : keyOfText(ref);
  }
  return keyOfText(ref.type) ?? keyOfText(ref.integrationType) ?? keyOfText(ref.name) ?? keyOfText(ref.id);
}
