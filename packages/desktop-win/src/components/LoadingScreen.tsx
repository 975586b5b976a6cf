import { windowSurface } from './windowSurface';

/**
 * Shown while the stored sign-in is being restored: a small rounded panel in the window's middle,
 * the only surface the window shows meanwhile (never a square slab the window's size).
 */
export function LoadingScreen() {
  return (
    <div className="flex h-screen w-screen items-center justify-center">
      <div role="status" {...windowSurface} className="rounded-2xl bg-surface-dark px-6 py-4 text-white">
        Loading...
      </div>
    </div>
  );
}
