/** A page that draws nothing (a hidden window) gets no frame: `callback` then runs after this long. */
const WITHOUT_FRAME_MS = 250;

/** Runs `callback` once, in a task after the page's next frame has been drawn. */
export function afterNextFrame(callback: () => void): void {
  let ran = false;
  const run = () => {
    if (ran) return;
    ran = true;
    clearTimeout(fallback);
    callback();
  };
  const fallback = setTimeout(run, WITHOUT_FRAME_MS);
  // A frame callback runs before that frame is drawn; the task it queues runs after.
  requestAnimationFrame(() => setTimeout(run, 0));
}
