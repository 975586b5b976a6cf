import { windowSurface } from './windowSurface';

/**
 * Shown while the stored sign-in is being restored: the signed-in layout's own rounded panel, in the
 * same place, with the text in it, so the window's outline is already the one that follows.
 */
export function LoadingScreen() {
  return (
    <div id="app-window" className="relative overflow-hidden">
      <div
        role="status"
        {...windowSurface}
        className="absolute inset-1 flex items-center justify-center rounded-3xl bg-surface-dark text-white"
      >
        Loading...
      </div>
    </div>
  );
}
