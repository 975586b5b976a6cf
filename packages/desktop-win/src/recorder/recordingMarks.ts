/**
 * What has become of each recording the shell holds, by recording id. The marks live beside the
 * recorder in the application shell, not in the capture view, because the view is unmounted by
 * every trip to the compact HUD, the account screen or another view, and the recording outlives it.
 *
 * - A recording is taken for transcription at most once per mounting of the capture view; a later
 *   mounting takes it again (its earlier parse was never sent, so a fresh review follows).
 * - Once its parse is being sent, it is not taken again, by any mounting: a second transcription
 *   would hold a second parse of the same speech, and turbo mode would send it a second time.
 * - A send the backend refused leaves the parse unsent, so a later mounting may take it again; a
 *   send that was created, or whose outcome is unknown (a time-out, a lost connection), never.
 */

/** One mounting of the capture view. */
export type ViewToken = symbol;

export type SendOutcome = 'created' | 'refused' | 'unknown';

type SendState = 'none' | 'sending' | 'sent';

interface Mark {
  takenBy: ViewToken | null;
  send: SendState;
}

export interface RecordingMarks {
  /** Whether `view` may take recording `id` for transcription now. */
  mayTake(id: number, view: ViewToken): boolean;
  /** Marks recording `id` as taken by `view`; false (and no change) when it may not take it. */
  take(id: number, view: ViewToken): boolean;
  /** The view let go of the recording (a reset, a retry): it may be taken again. */
  release(id: number, view: ViewToken): void;
  /**
   * Counts transcriptions that run, across mountings: one started by a view that was left may still
   * be running when the next view starts its own. `transcriptionEnded` tells whether none runs now.
   */
  transcriptionStarted(): void;
  transcriptionEnded(): boolean;
  sendStarted(id: number): void;
  sendEnded(id: number, outcome: SendOutcome): void;
  /** Forgets every mark (the recordings went with the session). */
  clear(): void;
  /** Calls `listener` whenever a recording becomes takeable again. */
  subscribe: (listener: () => void) => () => void;
  getVersion: () => number;
}

export function createRecordingMarks(): RecordingMarks {
  const marks = new Map<number, Mark>();
  const listeners = new Set<() => void>();
  let version = 0;
  let transcribing = 0;
  const changed = () => {
    version += 1;
    listeners.forEach((listener) => listener());
  };
  const markOf = (id: number): Mark => {
    let mark = marks.get(id);
    if (!mark) {
      mark = { takenBy: null, send: 'none' };
      marks.set(id, mark);
    }
    return mark;
  };

  const mayTake = (id: number, view: ViewToken) => {
    const mark = marks.get(id);
    return !mark || (mark.send === 'none' && mark.takenBy !== view);
  };

  return {
    mayTake,
    take(id, view) {
      if (!mayTake(id, view)) return false;
      // Only the newest recordings matter; a mark of an older one that is not being sent can go.
      for (const [other, mark] of marks) if (other < id && mark.send !== 'sending') marks.delete(other);
      markOf(id).takenBy = view;
      return true;
    },
    release(id, view) {
      const mark = marks.get(id);
      if (mark?.takenBy === view && mark.send === 'none') {
        marks.delete(id);
        changed();
      }
    },
    transcriptionStarted() {
      transcribing += 1;
    },
    transcriptionEnded() {
      transcribing = Math.max(0, transcribing - 1);
      return transcribing === 0;
    },
    sendStarted(id) {
      markOf(id).send = 'sending';
    },
    sendEnded(id, outcome) {
      const mark = markOf(id);
      if (outcome !== 'refused') {
        mark.send = 'sent';
        return;
      }
      // The view that sent it still holds its parse; another mounting may transcribe it afresh.
      mark.send = 'none';
      changed();
    },
    clear() {
      marks.clear();
      transcribing = 0;
      changed();
    },
    subscribe(listener) {
      listeners.add(listener);
      return () => listeners.delete(listener);
    },
    getVersion: () => version,
  };
}
