/**
 * Work on the way from a click to the next screen (a recording's hand-over, its upload) asks the
 * page's animations to give way: where painting is done in software, the recording orb's frames took
 * half of the main thread and delayed each step of that work by a frame. While any hold stands, the
 * orb draws nothing and its picture waits where it was, and so do the page's CSS animations and
 * transitions (a busy spinner turning, a button easing back): in WebKitGTK without compositing each
 * of their frames is painted on the main thread, 10-15 ms apiece. A hold ends when its work is done,
 * or after `maxMs` in case that work is slow or never reports back.
 */
const holds = new Set<symbol>();
/** The CSS animations the holds paused; they go on when the last hold ends. */
let paused: Animation[] = [];

/**
 * How long a hold lasts at most: a hand-over or an upload that takes longer (a slow network) is not
 * waited for, so the picture never stands still for long.
 */
const MAX_HOLD_MS = 1000;

/** Starts a hold; the function it gives ends it (once; later calls do nothing). */
export function holdFrames(maxMs = MAX_HOLD_MS): () => void {
  const token = Symbol('frame hold');
  if (holds.size === 0) pauseAnimationsAtNextFrame();
  holds.add(token);
  const release = () => {
    clearTimeout(timer);
    if (!holds.delete(token) || holds.size > 0) return;
    const held = paused;
    paused = [];
    // Those the page has ended or taken over meanwhile are left as they are.
    for (const animation of held) if (animation.playState === 'paused') animation.play();
  };
  const timer = setTimeout(release, maxMs);
  return release;
}

export function framesHeld(): boolean {
  return holds.size > 0;
}

/**
 * Pauses the running animations in the next frame: the work that takes a hold usually changes the
 * page in the same task (a spinner appears, a button loses its hover scale), and those animations
 * exist only once the frame's style is resolved. That frame still shows the change.
 */
function pauseAnimationsAtNextFrame() {
  if (typeof requestAnimationFrame !== 'function' || typeof document === 'undefined') return;
  if (typeof document.getAnimations !== 'function') return;
  requestAnimationFrame(() => {
    if (holds.size === 0) return;
    for (const animation of document.getAnimations()) {
      if (animation.playState !== 'running') continue;
      animation.pause();
      paused.push(animation);
    }
  });
}
