/** Raising shell events from the page (listening is `listen` in ./transport). */
import { invoke } from './transport';

/** Where an event goes: a window label, or every window. */
export type EmitTarget =
  string | { kind: 'Any' } | { kind: 'AnyLabel' | 'Window' | 'Webview' | 'WebviewWindow'; label: string };

/** Raises `event` for every listener, native and in every page. */
export function emit(event: string, payload?: unknown): Promise<void> {
  return invoke<void>('plugin:event|emit', { event, payload });
}

/** Raises `event` for native listeners and the pages of the target window only. */
export function emitTo(target: EmitTarget, event: string, payload?: unknown): Promise<void> {
  return invoke<void>('plugin:event|emit_to', { target, event, payload });
}
