import { Minus, X } from 'lucide-react';
import { closeMainWindow, minimizeMainWindow } from '../services/windowControl';
import { noDrag } from './dragRegion';

/** Runs a window command; a refusal is logged with `failureText`, and the controls keep working. */
async function runWindowCommand(command: () => Promise<void>, failureText: string): Promise<void> {
  try {
    await command();
  } catch (error) {
    console.error(failureText, error);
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
        onClick={() => void runWindowCommand(minimizeMainWindow, 'Failed to minimize window:')}
        className={`${BUTTON} text-indigo-300 ring-indigo-500/40 hover:bg-indigo-900 focus-visible:outline-indigo-400`}
      >
        <Minus size={16} aria-hidden="true" />
      </button>
      <button
        type="button"
        aria-label="Close"
        title="Close"
        onClick={() => void runWindowCommand(closeMainWindow, 'Failed to close window:')}
        className={`${BUTTON} text-red-400 ring-indigo-500/40 hover:bg-red-900 focus-visible:outline-red-400`}
      >
        <X size={16} aria-hidden="true" />
      </button>
    </div>
  );
}
