import { windowSurface } from './windowSurface';

/** Fills the window while the stored sign-in is being restored. */
export function LoadingScreen() {
  return (
    <div
      role="status"
      {...windowSurface}
      className="flex h-screen w-screen items-center justify-center bg-surface-dark text-white"
    >
      Loading...
    </div>
  );
}
