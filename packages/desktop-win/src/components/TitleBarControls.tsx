import { Minus, X } from 'lucide-react';
import { invoke } from '@quorvane/shell-api';
import { noDrag } from './dragRegion';

/** The page is always hosted by the shell's main window. */
const WINDOW_LABEL = 'main';

async function minimizeWindow(): Promise<void> {
  try {
    await invoke('plugin:window|minimize', { label: WINDOW_LABEL });
  } catch (error) {
    console.error('Failed to minimize window:', error);
  }
}

async function closeWindow(): Promise<void> {
  try {
    await invoke('plugin:window|close', { label: WINDOW_LABEL });
  } catch (error) {
    console.error('Failed to close window:', error);
  }
}

const BUTTON =
  'flex h-8 w-8 items-center justify-center rounded-full bg-surface-elevated shadow-sm ring-2 transition-colors focus-visible:outline-2 focus-visible:outline-offset-2';

/** Minimise and close for the frameless window, which has no system title bar. */
export function TitleBarControls() {
  return (
    <div {...noDrag} className="flex items-center gap-2">
      <button
        type="button"
        aria-label="Minimize"
        title="Minimize"
        onClick={() => void minimizeWindow()}
        className={`${BUTTON} text-indigo-300 ring-indigo-500/40 hover:bg-indigo-900 focus-visible:outline-indigo-400`}
      >
        <Minus size={16} aria-hidden="true" />
      </button>
      <button
        type="button"
        aria-label="Close"
        title="Close"
        onClick={() => void closeWindow()}
        className={`${BUTTON} text-red-400 ring-indigo-500/40 hover:bg-red-900 focus-visible:outline-red-400`}
      >
        <X size={16} aria-hidden="true" />
      </button>
    </div>
  );
}
