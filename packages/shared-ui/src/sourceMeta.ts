/** The surfaces a task can come from, with the label and tooltip every history shows for them. */
export type KnownTaskSource =
  'mobile-ios' | 'mobile-android' | 'extension' | 'desktop-win' | 'desktop-mac' | 'web' | 'api' | 'unknown';

/** A surface, or none when the backend did not record one. */
export type TaskSource = KnownTaskSource | null | undefined;

export interface Meta {
  label: string;
  tooltip: string;
}

export const SOURCE_META: Readonly<Record<KnownTaskSource, Meta>> = {
  'mobile-ios': { label: 'iPhone', tooltip: 'Created on iPhone' },
  'mobile-android': { label: 'Android', tooltip: 'Created on Android' },
  extension: { label: 'Browser', tooltip: 'Created via the browser extension' },
  'desktop-win': { label: 'Windows', tooltip: 'Created on Windows desktop' },
  'desktop-mac': { label: 'Mac', tooltip: 'Created on Mac desktop' },
  web: { label: 'Web', tooltip: 'Created via the web companion' },
  api: { label: 'API', tooltip: 'Created via the API' },
  unknown: { label: 'Unknown', tooltip: 'Origin device not recorded' },
};

/** The order of the filter pills; `unknown` has none. */
export const SURFACE_ORDER: readonly Exclude<KnownTaskSource, 'unknown'>[] = [
  'mobile-ios',
  'mobile-android',
  'extension',
  'desktop-win',
  'desktop-mac',
  'web',
  'api',
];

/** The listed source itself; none, the empty text or any other value is `unknown`. */
export function knownSource(source: string | null | undefined): KnownTaskSource {
  return typeof source === 'string' && Object.hasOwn(SOURCE_META, source) ? (source as KnownTaskSource) : 'unknown';
}

export function getSourceMeta(source: string | null | undefined): Meta {
  return SOURCE_META[knownSource(source)];
}
