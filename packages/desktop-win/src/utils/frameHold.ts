/**
 * Work on the way from a click to the next screen (a recording's hand-over, its upload) asks the
 * page's animations to give way: where painting is done in software, the recording orb's frames took
 * half of the main thread and delayed each step of that work by a frame. While any hold stands, the
 * orb draws nothing and its picture waits where it was; a hold ends when its work is done, or after
 * `maxMs` in case that work never reports back.
 */
const holds = new Set<symbol>();

/** How long a hold lasts at most: a hand-over or an upload that takes longer is not held for. */
const MAX_HOLD_MS = 1500;

/** Starts a hold; the function it gives ends it (once; later calls do nothing). */
export function holdFrames(maxMs = MAX_HOLD_MS): () => void {
  const token = Symbol('frame hold');
  holds.add(token);
  const release = () => {
    clearTimeout(timer);
    holds.delete(token);
  };
  const timer = setTimeout(release, maxMs);
  return release;
}

export function framesHeld(): boolean {
  return holds.size > 0;
}
