/**
 * The update offer of the sign-in card: asks the shell's updater whether a newer signed release is
 * published, and installs one on the user's consent. Feed, public key and install mode are settings
 * of the shell.
 */
import { checkUpdate, downloadAndInstallUpdate, relaunch, type AvailableUpdate } from '@quorvane/shell-api';

export type { AvailableUpdate };

type UpdateCheckOutcome =
  { kind: 'none' } | { kind: 'available'; update: AvailableUpdate } | { kind: 'error'; message: string };

function failureText(error: unknown): string {
  return error instanceof Error ? error.message : String(error);
}

/** Never throws. */
export async function checkForUpdates(): Promise<UpdateCheckOutcome> {
  try {
    const update = await checkUpdate();
    return update ? { kind: 'available', update } : { kind: 'none' };
  } catch (error) {
    return { kind: 'error', message: failureText(error) };
  }
}

/** Installs `update`, then restarts the program into it; throws the first failure. */
export async function downloadAndInstall(update: AvailableUpdate): Promise<void> {
  await downloadAndInstallUpdate(update);
  await relaunch();
}
