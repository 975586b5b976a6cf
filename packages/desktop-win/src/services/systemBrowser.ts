import { invoke } from '@quorvane/shell-api';

/** Opens an https address in the user's default browser through the shell. */
export function openInSystemBrowser(url: string): Promise<void> {
  return invoke<void>('plugin:shell|open', { path: url });
}
