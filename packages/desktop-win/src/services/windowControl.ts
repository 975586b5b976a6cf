/**
 * Window operations on the shell's main window, the one window this page ever runs in. The argument
 * shapes of the window plugin live here and nowhere else.
 */
import { invoke } from '@quorvane/shell-api';

const MAIN_WINDOW = 'main';

/** The full layout's size in logical units; the shell uses the same when it has none saved. */
const FULL_LAYOUT_SIZE = { width: 580, height: 720 } as const;

function showWindow(): Promise<void> {
  return invoke<void>('plugin:window|show', { label: MAIN_WINDOW });
}

function setWindowSize(width: number, height: number): Promise<void> {
  return invoke<void>('plugin:window|set_size', { label: MAIN_WINDOW, value: { Logical: { width, height } } });
}

function setWindowResizable(resizable: boolean): Promise<void> {
  return invoke<void>('plugin:window|set_resizable', { label: MAIN_WINDOW, value: resizable });
}

function setWindowDecorations(decorated: boolean): Promise<void> {
  return invoke<void>('plugin:window|set_decorations', { label: MAIN_WINDOW, value: decorated });
}

function centerWindow(): Promise<void> {
  return invoke<void>('plugin:window|center', { label: MAIN_WINDOW });
}

/** Fixed-size frameless window; each step waits for the previous one, and the first failure stops the rest. */
async function fitFullLayout(): Promise<void> {
  await setWindowSize(FULL_LAYOUT_SIZE.width, FULL_LAYOUT_SIZE.height);
  await setWindowResizable(false);
  await setWindowDecorations(false);
  await centerWindow();
}

/** For the sign-in card: the window is shaped before it appears. */
export async function prepareSignInWindow(): Promise<void> {
  await fitFullLayout();
  await showWindow();
}

/** For the signed-in layout: the window is shown, then shaped. */
export async function prepareSignedInWindow(): Promise<void> {
  await showWindow();
  await fitFullLayout();
}
