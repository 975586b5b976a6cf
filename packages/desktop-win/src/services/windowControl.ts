/**
 * Window operations on the shell's main window, the one window this page ever runs in, through the
 * window plugin's typed wrappers.
 */
import { logicalSize, shellWindow } from '@quorvane/shell-api';

const mainWindow = shellWindow('main');

/** The full layout's size in logical units; the shell uses the same when it has none saved. */
const FULL_LAYOUT_SIZE = logicalSize(580, 720);

/** Fixed-size frameless window; each step waits for the previous one, and the first failure stops the rest. */
export async function fitFullLayout(): Promise<void> {
  await mainWindow.setSize(FULL_LAYOUT_SIZE);
  await mainWindow.setResizable(false);
  await mainWindow.setDecorations(false);
  await mainWindow.center();
}

/** For the sign-in card: the window is shaped before it appears. */
export async function prepareSignInWindow(): Promise<void> {
  await fitFullLayout();
  await mainWindow.show();
}

/** For the signed-in layout: the window is shown, then shaped. */
export async function prepareSignedInWindow(): Promise<void> {
  await mainWindow.show();
  await fitFullLayout();
}

export function minimizeMainWindow(): Promise<void> {
  return mainWindow.minimize();
}

export function closeMainWindow(): Promise<void> {
  return mainWindow.close();
}
