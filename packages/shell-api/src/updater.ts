/**
 * The updater plugin: asks the configured release feed for a newer signed release, and downloads,
 * verifies and installs one. The feed, the public key and the install mode are the shell's settings.
 */
import { invoke } from './transport';

/** A release the shell's updater offers; handed back as it came to install it. */
export interface AvailableUpdate {
  /** The shell's handle of the checked release, when it keeps one. */
  rid?: number;
  /** The release's version from the manifest. */
  version: string;
  /** The running program's version. */
  currentVersion?: string;
  /** Publication date and release notes from the manifest, when given. */
  date?: string;
  body?: string;
}

/** The offered release, or null when the feed offers nothing newer than the running program. */
export async function checkUpdate(): Promise<AvailableUpdate | null> {
  const answer = await invoke<AvailableUpdate | null>('plugin:updater|check');
  return answer ?? null;
}

/** Downloads, verifies and installs `update` in one step; rejects with the shell's error text. */
export function downloadAndInstallUpdate(update: AvailableUpdate): Promise<void> {
  return invoke<void>('plugin:updater|download_and_install', update.rid === undefined ? {} : { rid: update.rid });
}
