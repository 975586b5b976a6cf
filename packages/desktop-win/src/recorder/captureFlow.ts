/**
 * The capture flow's state and its transitions, without React and without I/O: from a finished take
 * to a transcription, a parse held for review, a send and its outcome. `stepCaptureFlow` answers the
 * next state and the effects to run (requests, recorder operations, the notice of a created task);
 * the store (./captureFlowStore) runs them and feeds their answers back as events.
 *
 * The state belongs to the application shell, not to a view, so it outlives every switch of layout
 * and view. That settles what the views once had to check by hand:
 * - a take is taken for transcription once; only the user sends it again (Retry after a failed
 *   transcription), so a parse that was sent, or whose send went out, is never made again by itself;
 * - a parse is sent by itself only when it arrives in turbo mode; one that reached the review is sent
 *   only by the user, whatever turbo mode does later;
 * - each request carries a number, and an answer for another number (an older request, one from
 *   before the session ended) changes nothing;
 * - only the recording a flow step was about is dropped; a newer take waits for its own turn.
 */
import type { ParsedTask, SendResult } from '../services/taskCreate';
import { mustConfirmShortRecording } from './shortRecording';

type FlowPhase = 'idle' | 'processing' | 'send';

/** Where a parse goes: the tool it was transcribed and reviewed for, and its destination. */
export interface FlowTarget {
  toolId: string;
  toolName: string;
  /** The registry key sent with the upload and the create request. */
  toolKey: string;
  destinationId: string;
  destinationName: string | null;
}

/** A finished take the shell holds. */
export interface HeldRecording {
  id: number;
  audio: Blob;
  /** Whole seconds of the recording clock. */
  elapsedSeconds: number;
}

export interface CaptureFlowState {
  phase: FlowPhase;
  /** The number of the newest request; answers for any other are stale. */
  request: number;
  transcript: string | null;
  parse: ParsedTask | null;
  /** The held parse's tool and destination; the review and the send use these, not the view's tile. */
  target: FlowTarget | null;
  /** The take the held parse, the running transcription or the failed one came from. */
  recording: number | null;
  /** The held parse is shown for review (always, unless turbo mode is sending it). */
  review: boolean;
  error: string | null;
  /** A take whose transcription failed; Retry sends it again. */
  failedRecording: number | null;
  /** The short-recording question, open for one take. */
  question: { recording: number; duration: number } | null;
  /** The take the user chose to send although it is short. */
  allowShort: number | null;
  /** No take with this id or a lower one is taken by itself (takes are numbered in order). */
  lastTaken: number;
  /** A take the user asked to transcribe again. */
  retake: number | null;
  turbo: boolean;
  /** The take the user stopped, until the recorder has handed it over: no new take starts meanwhile. */
  stopping: number | null;
}

/** No parse held, and nothing about one. */
const NO_PARSE = {
  transcript: null,
  parse: null,
  target: null,
  recording: null,
  review: false,
  error: null,
} as const satisfies Partial<CaptureFlowState>;

export const INITIAL_FLOW_STATE: CaptureFlowState = {
  ...NO_PARSE,
  phase: 'idle',
  request: 0,
  failedRecording: null,
  question: null,
  allowShort: null,
  lastTaken: 0,
  retake: null,
  turbo: false,
  stopping: null,
};

export type CaptureFlowEvent =
  /** A finished take is held and a tool and destination are chosen. */
  | { type: 'offer'; recording: HeldRecording; target: FlowTarget }
  | { type: 'confirmShort' }
  | { type: 'transcribed'; request: number; transcript: string | null; parse: ParsedTask | null }
  | { type: 'transcriptionFailed'; request: number; error: string }
  | { type: 'retryTranscription' }
  | { type: 'edit'; field: string; value: unknown }
  | { type: 'pickDestination'; id: string; name: string | null }
  /** The user's Create. */
  | { type: 'send' }
  | { type: 'sendEnded'; request: number; result: SendResult; link: string | null }
  /** Retry, Discard: drops what the flow holds and the take it came from. */
  | { type: 'reset' }
  | { type: 'startTake' }
  /** `recording`: the take that runs, when one does. */
  | { type: 'stopTake'; recording: number | null }
  | { type: 'cancelTake' }
  | { type: 'takeHandedOver' }
  | { type: 'turbo'; on: boolean }
  /** A failure the view found (the microphone went away, a save toggle without a name). */
  | { type: 'error'; text: string }
  /** A tile was chosen or a tool's destination set up: an error of no held parse goes. */
  | { type: 'clearIdleError' }
  | { type: 'sessionEnded' }
  /**
   * What was held before the page loaded anew (its web process ended): a review with its edits and
   * target, or the failure of a take's transcription. `recording`: the recorder's id of the take it
   * is about, when the recorder holds that take again.
   */
  | { type: 'restore'; review: RestoredReview | null; failure: string | null; recording: number | null };

/** A parse held for review, as it is brought back. */
export interface RestoredReview {
  transcript: string | null;
  parse: ParsedTask;
  target: FlowTarget;
  error: string | null;
}

export type CaptureFlowEffect =
  | { type: 'transcribe'; request: number; recording: HeldRecording; toolKey: string }
  | { type: 'create'; request: number; target: FlowTarget; parse: ParsedTask }
  /** Drops the shell's recording when it is still take `recording`. */
  | { type: 'clearRecording'; recording: number }
  | { type: 'startRecording' }
  | { type: 'stopRecording' }
  | { type: 'cancelRecording' }
  | { type: 'taskCreated'; toolName: string; title: string; link: string | null };

interface FlowStep {
  state: CaptureFlowState;
  effects: CaptureFlowEffect[];
}

function hasTitle(parse: ParsedTask): boolean {
  return typeof parse.title === 'string' && parse.title.trim() !== '';
}

const same = (state: CaptureFlowState): FlowStep => ({ state, effects: [] });

/** The state after `event`, and what must happen for it. */
export function stepCaptureFlow(state: CaptureFlowState, event: CaptureFlowEvent): FlowStep {
  switch (event.type) {
    case 'offer': {
      const { recording, target } = event;
      // One thing at a time: a take waits while a request runs or a parse waits for its review.
      if (state.phase !== 'idle' || state.parse !== null) return same(state);
      if (recording.id <= state.lastTaken && recording.id !== state.retake) return same(state);
      if (mustConfirmShortRecording(recording.elapsedSeconds, state.allowShort === recording.id)) {
        if (state.question?.recording === recording.id) return same(state);
        return same({ ...state, question: { recording: recording.id, duration: recording.elapsedSeconds } });
      }
      const request = state.request + 1;
      return {
        state: {
          ...state,
          phase: 'processing',
          request,
          transcript: null,
          parse: null,
          target,
          recording: recording.id,
          review: false,
          error: null,
          failedRecording: null,
          question: null,
          allowShort: null,
          lastTaken: Math.max(state.lastTaken, recording.id),
          retake: null,
        },
        effects: [{ type: 'transcribe', request, recording, toolKey: target.toolKey }],
      };
    }
    case 'confirmShort':
      if (!state.question) return same(state);
      return same({ ...state, allowShort: state.question.recording, question: null });
    case 'transcribed': {
      if (event.request !== state.request || state.phase !== 'processing') return same(state);
      const { parse, transcript } = event;
      const arrived = { ...state, phase: 'idle' as const, transcript, parse, error: null };
      if (parse && state.turbo && hasTitle(parse) && state.target) {
        // Turbo mode's one automatic send, decided as the parse arrives.
        const request = state.request + 1;
        return {
          state: { ...arrived, phase: 'send', request, review: false },
          effects: [{ type: 'create', request, target: state.target, parse }],
        };
      }
      return same({ ...arrived, review: parse !== null });
    }
    case 'transcriptionFailed':
      if (event.request !== state.request || state.phase !== 'processing') return same(state);
      return same({ ...state, phase: 'idle', error: event.error, failedRecording: state.recording });
    case 'retryTranscription':
      if (state.phase !== 'idle' || state.failedRecording === null) return same(state);
      return same({ ...state, error: null, retake: state.failedRecording, failedRecording: null });
    case 'edit':
      if (!state.parse) return same(state);
      return same({ ...state, parse: { ...state.parse, [event.field]: event.value } });
    case 'pickDestination':
      // The request that runs was built for the destination shown; the picker is disabled meanwhile.
      if (!state.target || state.phase === 'send') return same(state);
      return same({ ...state, target: { ...state.target, destinationId: event.id, destinationName: event.name } });
    case 'send': {
      const { parse, target } = state;
      if (!parse || !target || state.phase !== 'idle') return same(state);
      const request = state.request + 1;
      return {
        state: { ...state, phase: 'send', request, error: null },
        effects: [{ type: 'create', request, target, parse }],
      };
    }
    case 'sendEnded': {
      if (event.request !== state.request || state.phase !== 'send') return same(state);
      const { result } = event;
      if (result.outcome !== 'created') {
        // The parse stays for the user, with the failure; nothing sends it again by itself.
        return same({ ...state, phase: 'idle', error: result.error, review: true });
      }
      const title = typeof state.parse?.title === 'string' ? state.parse.title : '';
      const effects: CaptureFlowEffect[] = [];
      if (state.recording !== null) effects.push({ type: 'clearRecording', recording: state.recording });
      effects.push({ type: 'taskCreated', toolName: state.target?.toolName ?? '', title, link: event.link });
      return {
        state: { ...state, ...NO_PARSE, phase: 'idle' },
        effects,
      };
    }
    case 'reset': {
      if (state.phase !== 'idle') return same(state);
      const dropped = state.recording ?? state.failedRecording ?? state.question?.recording ?? null;
      return {
        state: {
          ...state,
          ...NO_PARSE,
          failedRecording: null,
          question: null,
          allowShort: null,
          retake: null,
        },
        effects: dropped === null ? [] : [{ type: 'clearRecording', recording: dropped }],
      };
    }
    case 'startTake':
      if (state.stopping !== null) return same(state);
      return { state: { ...state, question: null, allowShort: null }, effects: [{ type: 'startRecording' }] };
    case 'stopTake':
      return { state: { ...state, stopping: event.recording ?? state.stopping }, effects: [{ type: 'stopRecording' }] };
    case 'cancelTake':
      // The take goes; a parse under review or being sent stays.
      return {
        state: { ...state, question: null, allowShort: null, error: state.parse ? state.error : null },
        effects: [{ type: 'cancelRecording' }],
      };
    case 'takeHandedOver':
      return state.stopping === null ? same(state) : same({ ...state, stopping: null });
    case 'turbo':
      // Only the value: a held parse is not sent because turbo mode came on.
      return state.turbo === event.on ? same(state) : same({ ...state, turbo: event.on });
    case 'error':
      return same({ ...state, error: event.text });
    case 'clearIdleError':
      if (state.parse !== null || state.error === null) return same(state);
      return same({ ...state, error: null, failedRecording: null });
    case 'sessionEnded':
      // Whatever runs belonged to the session that ended: its answers find another request number.
      return same({
        ...INITIAL_FLOW_STATE,
        request: state.request + 1,
        lastTaken: state.lastTaken,
        turbo: state.turbo,
      });
    case 'restore': {
      // Into a flow that holds nothing yet; a review is shown, and sent only by the user.
      if (state.phase !== 'idle' || state.parse !== null || state.failedRecording !== null) return same(state);
      const { review, failure, recording } = event;
      const lastTaken = Math.max(state.lastTaken, recording ?? 0);
      if (review) return same({ ...state, ...review, recording, review: true, lastTaken });
      if (failure === null || recording === null) return same(state);
      return same({ ...state, error: failure, recording, failedRecording: recording, lastTaken });
    }
  }
}

/** Whether the shell should show a parse waiting for review (the HUD's review state). */
export function pendingReview(state: CaptureFlowState): boolean {
  return state.parse !== null && state.phase === 'idle';
}
