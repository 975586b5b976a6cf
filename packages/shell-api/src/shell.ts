/**
 * Opening addresses in the user's own programs. The shell plugin opens mailto:, tel:, http:// and
 * https:// targets; the opener's URL is limited by its scope in the shell's command table.
 */
import { invoke } from './transport';

/** Opens `path` with the system's default handler (the browser, the mail program). */
export function openExternal(path: string): Promise<void> {
  return invoke<void>('plugin:shell|open', { path });
}

/** Opens `url` through the opener plugin. */
export function openUrl(url: string): Promise<void> {
  return invoke<void>('plugin:opener|open_url', { url });
}
