import { windowSurface } from './windowSurface';

/**
 * Shown while the stored sign-in is being restored: the signed-in layout's own rounded panel with
 * the text in it, at the full layout's size and centred, so the outline is already the one that
 * follows, in its place, even while the window still has the size it started with.
 */
export function LoadingScreen() {
  return (
    <div id="app-window" className="relative flex items-center justify-center overflow-hidden p-1">
      <div
        role="status"
        {...windowSurface}
        className="flex h-full max-h-[712px] w-full max-w-[572px] items-center justify-center rounded-3xl bg-surface-dark text-white"
      >
        Loading...
      </div>
    </div>
  );
}
