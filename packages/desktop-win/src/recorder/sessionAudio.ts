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
/** The resume or suspend under way: one at a time, each asked for once the one before has ended. */
let changing: Promise<void> | null = null;

/**
 * Brings the context to what its holders need: running while anyone holds it, suspended otherwise.
 * Called again when each request ends and at every change of state, so a suspend asked for by the
 * last release that ends after the next holder came is followed by a resume, not left in place.
 */
function settle() {
  if (context === null || changing !== null || context.state === 'closed') return;
  const wanted = users > 0 ? 'running' : 'suspended';
  if (context.state === wanted) return;
  changing = (wanted === 'running' ? context.resume() : context.suspend()).then(
    () => {
      changing = null;
      settle();
    },
    // A refused request is not asked again at once; the next hold or release tries anew.
    () => {
      changing = null;
    },
  );
}

/** The page's context, made at the first call (suspended until someone holds it). */
export function sessionAudioContext(): AudioContext {
  if (context === null) {
    context = new AudioContext({ sampleRate: SESSION_SAMPLE_RATE });
    context.addEventListener('statechange', settle);
    // Made during a click it may start running; it rests until someone holds it.
    settle();
  }
  return context;
}

/** Resolves once the requests under way have ended: the context then is as its holders need it. */
async function untilSettled(): Promise<void> {
  while (changing !== null) await changing;
}

/**
 * Keeps the context running until the returned release is called (once; later calls do nothing).
 * `running` resolves once it renders (a resume can take WebKitGTK half a second). The last release
 * suspends it again, so an idle page renders no audio.
 */
export function holdSessionAudio(): { context: AudioContext; running: Promise<void>; release: () => void } {
  const held = sessionAudioContext();
  users++;
  settle();
  let released = false;
  return {
    context: held,
    running: untilSettled(),
    release() {
      if (released) return;
      released = true;
      users--;
      settle();
    },
  };
}
