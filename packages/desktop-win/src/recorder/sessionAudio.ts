/**
 * The one audio context of the page, shared by the live levels and the recorder and never closed.
 * Closing a context blocks WebKitGTK's main thread for 110-140 ms (a stall right between the stop
 * click and the review), and a context per take left threads and memory behind in the web process
 * until the next collection. Instead the context is suspended while nothing listens and resumed by
 * the next user.
 */

/** Opus's own rate; the context resamples the microphone to it, and the levels read it as well. */
export const SESSION_SAMPLE_RATE = 48_000;

let context: AudioContext | null = null;
let users = 0;

/** The page's context, made at the first call (suspended until someone holds it). */
export function sessionAudioContext(): AudioContext {
  if (context === null) {
    context = new AudioContext({ sampleRate: SESSION_SAMPLE_RATE });
    // Made during a click it may start running; it rests until someone holds it.
    if (users === 0 && context.state === 'running') void context.suspend().catch(() => undefined);
  }
  return context;
}

/**
 * Keeps the context running until the returned release is called (once; later calls do nothing).
 * The last release suspends it again, so an idle page renders no audio.
 */
export function holdSessionAudio(): { context: AudioContext; release: () => void } {
  const held = sessionAudioContext();
  users++;
  if (held.state === 'suspended') void held.resume().catch(() => undefined);
  let released = false;
  return {
    context: held,
    release() {
      if (released) return;
      released = true;
      users--;
      if (users === 0 && held.state === 'running') void held.suspend().catch(() => undefined);
    },
  };
}
