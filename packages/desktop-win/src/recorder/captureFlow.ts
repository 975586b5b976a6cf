/**
 * The capture flow as one state machine, without React and without I/O: every stage of a take the
 * user can see, from the tap on the orb to the created task. `stepCaptureFlow` answers the next state
 * and the effects to run (the recorder's operations, requests, notices); the store
 * (./captureFlowStore) runs them and feeds back their answers and the recorder's phases as events.
 *
 * A take has two sides, each a tagged union whose stages list the events they accept:
 * - `take`: the microphone: off, starting (from the tap until the capture reports sound), recording,
 *   stopping (the capture still hands the recording over);
 * - `road`: what becomes of a finished take: idle, the short-take question, transcribing, failed,
 *   reviewing, sending.
 * They run side by side only where the user can see both: a take recorded in the HUD while a send
 * runs, a new take started under a failed one.
 *
 * The state belongs to the application shell, not to a view, so it outlives every switch of layout
 * and view, and a view that comes back finds it as it left it:
 * - a take is taken for transcription once, and only while the capture view shows where it goes
 *   (nothing transcribes in the HUD); only the user sends a take again (Retry after a failure);
 * - a parse is sent by itself only when it arrives in turbo mode; one that reached the review is sent
 *   only by the user;
 * - each request carries a number, and an answer for another number changes nothing;
 * - the second click of a double click never starts or ends a take.
 */
import type { ParsedTask, SendResult } from '../services/taskCreate';
import type { IntegrationState } from '../types/integrations';
import {
  NO_PICK,
  chooseDestination,
  chooseTool,
  listed,
  pickedTool,
  type CapturePick,
  type PickedDestination,
} from './capturePick';
import type { KeptPick } from './keptCapture';
import { mustConfirmShortRecording } from './shortRecording';

/** Where a parse goes: the tool it was transcribed and reviewed for, and its destination. */
export interface FlowTarget {
  toolId: string;
  toolName: string;
  /** The registry key sent with the upload and the create request. */
  toolKey: string;
  destinationId: string;
  destinationName: string | null;
}

/** A finished take the recorder holds. */
export interface HeldRecording {
  id: number;
  audio: Blob;
  /** Whole seconds of the recording clock. */
  elapsedSeconds: number;
}

/** A parse held for the user. */
export interface HeldParse {
  transcript: string | null;
  parse: ParsedTask;
  /** The parse as the transcription answered it: the review asks before Discard when `parse` differs. */
  arrived: ParsedTask;
  target: FlowTarget;
  /** The recorder's id of the take it came from, while the recorder holds it. */
  take: number | null;
}

/** The microphone's side of a take. */
export type TakeStage =
  { kind: 'off' } | { kind: 'starting' } | { kind: 'recording'; take: number } | { kind: 'stopping'; take: number };

/** What becomes of a finished take. */
export type RoadStage =
  | { kind: 'idle'; error: string | null }
  | { kind: 'question'; take: HeldRecording }
  | { kind: 'transcribing'; take: HeldRecording; target: FlowTarget; request: number }
  | { kind: 'failed'; take: HeldRecording; target: FlowTarget | null; error: string }
  | { kind: 'reviewing'; held: HeldParse; error: string | null }
  /** `auto`: turbo mode's own send, which shows no review while it runs. */
  | { kind: 'sending'; held: HeldParse; request: number; auto: boolean };

/** The recorder's phases, as it reports them. */
export type RecorderPhase = 'idle' | 'starting' | 'recording' | 'stopping';

export interface CaptureFlowState {
  take: TakeStage;
  road: RoadStage;
  /** The finished take the recorder holds; null when it holds none. */
  held: HeldRecording | null;
  /** Whole seconds of the recording clock: of the take that records, or of the last one. */
  clock: { take: number; seconds: number };
  pick: CapturePick;
  /** The capture view shows the pick: only then is a finished take taken for transcription. */
  shown: boolean;
  /** The number of the newest request; answers for any other are stale. */
  request: number;
  /** No take with this id or a lower one is taken by itself (takes are numbered in order). */
  lastTaken: number;
  turbo: boolean;
  /** A task was created and the HUD has not shown it yet. */
  taskSuccess: boolean;
}

export const INITIAL_FLOW_STATE: CaptureFlowState = {
  take: { kind: 'off' },
  road: { kind: 'idle', error: null },
  held: null,
  clock: { take: 0, seconds: 0 },
  pick: NO_PICK,
  shown: false,
  request: 0,
  lastTaken: 0,
  turbo: false,
  taskSuccess: false,
};

/** A parse held for review, as it is brought back after the page loaded anew. */
export interface RestoredReview {
  transcript: string | null;
  parse: ParsedTask;
  /** The parse as it arrived; null when it was kept without it. */
  arrived: ParsedTask | null;
  target: FlowTarget;
  error: string | null;
}

export type CaptureFlowEvent =
  /** The orb, in either layout; `repeat`: the second (or later) click of a double click. */
  | { type: 'tap'; repeat: boolean }
  /** "Transcribe". */
  | { type: 'stop' }
  /** "Cancel": the take goes, with its recording. */
  | { type: 'cancel' }
  | { type: 'recorder'; phase: RecorderPhase; take: number }
  /** The recorder's held take changed; `elapsedSeconds` null: the clock's count for that take. */
  | { type: 'held'; recording: { id: number; audio: Blob; elapsedSeconds: number | null } | null }
  | { type: 'tick' }
  | { type: 'microphoneLost' }
  /** The capture view, which shows where a take goes, appeared or went. */
  | { type: 'shown'; shown: boolean }
  /** The capture view's list of connected tools; `kept`: the pick kept from before a reload. */
  | { type: 'tools'; tools: IntegrationState[]; loading: boolean; kept: KeptPick | null }
  | { type: 'chooseTool'; toolId: string }
  | { type: 'chooseDestination'; destination: PickedDestination }
  | { type: 'confirmShort' }
  | { type: 'transcribed'; request: number; transcript: string | null; parse: ParsedTask | null }
  | { type: 'transcriptionFailed'; request: number; error: string }
  /** The error line's Retry: a failed take is sent again; any other error goes. */
  | { type: 'retry' }
  | { type: 'edit'; field: string; value: unknown }
  | { type: 'reviewDestination'; id: string; name: string | null }
  /** The user's Create. */
  | { type: 'send' }
  | { type: 'sendEnded'; request: number; result: SendResult; link: string | null }
  /** Discard (the short-take question, a failed take, the review): drops what is held and its take. */
  | { type: 'reset' }
  | { type: 'turbo'; on: boolean }
  /** A failure the view found (a save toggle without a name). */
  | { type: 'error'; text: string }
  /** The HUD has shown the created task. */
  | { type: 'successShown' }
  | { type: 'sessionEnded' }
  /**
   * What was held before the page loaded anew: a review with its edits and target, or the failure of
   * a take's transcription. `recording`: the recorder's id of the take it is about, when held again.
   */
  | { type: 'restore'; review: RestoredReview | null; failure: string | null; recording: number | null };

export type CaptureFlowEffect =
  | { type: 'transcribe'; request: number; recording: HeldRecording; toolKey: string }
  | { type: 'create'; request: number; target: FlowTarget; parse: ParsedTask }
  /** Drops the recorder's recording when it is still take `recording`. */
  | { type: 'clearRecording'; recording: number }
  | { type: 'startRecording' }
  | { type: 'stopRecording' }
  | { type: 'cancelRecording' }
  /** Abandons a start that waits for the microphone or the capture; what the recorder holds stays. */
  | { type: 'cancelStart' }
  /** An information toast. */
  | { type: 'notice'; text: string }
  | { type: 'taskCreated'; toolName: string; title: string; link: string | null };

export interface FlowStep {
  state: CaptureFlowState;
  effects: CaptureFlowEffect[];
}

export const PICK_TILE = 'Pick an integration tile first to choose where your task lands.';
export const PICK_DESTINATION = 'Pick a destination project before recording.';
export const MICROPHONE_LOST = 'The microphone stopped during the recording. Check your microphone and try again.';

type EventOf<T extends CaptureFlowEvent['type']> = Extract<CaptureFlowEvent, { type: T }>;
type Handler<S, T extends CaptureFlowEvent['type']> = (
  state: CaptureFlowState,
  stage: S,
  event: EventOf<T>,
) => FlowStep | CaptureFlowState;
/** The events a stage accepts and what each does there; any other event leaves the stage alone. */
type StageTable<U extends { kind: string }> = {
  [K in U['kind']]: { [T in CaptureFlowEvent['type']]?: Handler<Extract<U, { kind: K }>, T> };
};

const IDLE: RoadStage = { kind: 'idle', error: null };

function hasTitle(parse: ParsedTask): boolean {
  return typeof parse.title === 'string' && parse.title.trim() !== '';
}

/** Where a take goes now: the picked tool and destination. */
export function targetOf(pick: CapturePick): FlowTarget | null {
  const tool = pickedTool(pick);
  if (!tool || !pick.destination) return null;
  return {
    toolId: tool.id,
    toolName: tool.name,
    toolKey: tool.name.toLowerCase(),
    destinationId: pick.destination.id,
    destinationName: pick.destination.name,
  };
}

function transcribe(state: CaptureFlowState, take: HeldRecording, target: FlowTarget): FlowStep {
  const request = state.request + 1;
  return {
    state: {
      ...state,
      request,
      road: { kind: 'transcribing', take, target, request },
      lastTaken: Math.max(state.lastTaken, take.id),
    },
    effects: [{ type: 'transcribe', request, recording: take, toolKey: target.toolKey }],
  };
}

function dropTake(state: CaptureFlowState, take: number | null): FlowStep {
  return {
    state: { ...state, road: IDLE, lastTaken: Math.max(state.lastTaken, take ?? 0) },
    effects: take === null ? [] : [{ type: 'clearRecording', recording: take }],
  };
}

/** The tap that starts a take: only with a tool and a destination, and never a double click's second. */
const startTake: Handler<TakeStage, 'tap'> = (state, _stage, { repeat }) => {
  if (repeat) return state;
  if (!state.pick.toolId) return { state, effects: [{ type: 'notice', text: PICK_TILE }] };
  if (!state.pick.destination) return { state, effects: [{ type: 'notice', text: PICK_DESTINATION }] };
  // One thing at a time: no take starts while one is transcribed (the orb is busy meanwhile).
  if (state.road.kind === 'transcribing') return state;
  return { state: { ...state, take: { kind: 'starting' } }, effects: [{ type: 'startRecording' }] };
};

/** The recorder's phase is what the microphone does: the take follows it. */
const follow: Handler<TakeStage, 'recorder'> = (state, stage, { phase, take }) => {
  switch (phase) {
    case 'idle':
      return stage.kind === 'off' ? state : { ...state, take: { kind: 'off' } };
    case 'starting':
      return stage.kind === 'starting' ? state : { ...state, take: { kind: 'starting' } };
    case 'recording': {
      if (stage.kind === 'recording' && stage.take === take) return state;
      // The clock belongs to one take and starts with its visible recording.
      return { ...state, take: { kind: 'recording', take }, clock: { take, seconds: 0 } };
    }
    case 'stopping':
      return stage.kind === 'stopping' && stage.take === take ? state : { ...state, take: { kind: 'stopping', take } };
  }
};

const stopTake = (state: CaptureFlowState): FlowStep => {
  const { take } = state;
  if (take.kind !== 'recording') return { state, effects: [] };
  return { state: { ...state, take: { kind: 'stopping', take: take.take } }, effects: [{ type: 'stopRecording' }] };
};

/** A start that has not reached the microphone's sound yet goes without a trace; a held take stays. */
const cancelStart = (state: CaptureFlowState): FlowStep => ({
  state: { ...state, take: { kind: 'off' } },
  effects: [{ type: 'cancelStart' }],
});

const TAKE_TABLE: StageTable<TakeStage> = {
  off: { tap: startTake, recorder: follow },
  starting: {
    // The user sees the take starting: a tap ends it before it records anything.
    tap: (state, _stage, { repeat }) => (repeat ? state : cancelStart(state)),
    cancel: cancelStart,
    recorder: follow,
  },
  recording: {
    tap: (state, _stage, { repeat }) => (repeat ? state : stopTake(state)),
    stop: stopTake,
    cancel: (state) => ({ state, effects: [{ type: 'cancelRecording' }] }),
    recorder: follow,
    tick: (state, stage) =>
      state.clock.take === stage.take
        ? { ...state, clock: { ...state.clock, seconds: state.clock.seconds + 1 } }
        : state,
    microphoneLost: (state) => {
      // What was captured until then is kept and goes on as a finished take.
      const { state: stopped, effects } = stopTake(state);
      const road = stopped.road.kind === 'idle' ? { kind: 'idle' as const, error: MICROPHONE_LOST } : stopped.road;
      return { state: { ...stopped, road }, effects };
    },
  },
  // The recording is being handed over: a tap (a double click's second, say) starts nothing.
  stopping: { recorder: follow },
};

/** Retry sends the failed take again to where the capture view points now, else where it went. */
const retryFailed: Handler<Extract<RoadStage, { kind: 'failed' }>, 'retry'> = (state, stage) => {
  const target = targetOf(state.pick) ?? stage.target;
  return target ? transcribe(state, stage.take, target) : state;
};

/** A newer finished take replaces one that only waits for the user (a question, a failure). */
const replacedBy: Handler<{ take: HeldRecording }, 'held'> = (state, stage, { recording }) =>
  recording && recording.id > stage.take.id ? { ...state, road: IDLE } : state;

const ROAD_TABLE: StageTable<RoadStage> = {
  idle: {
    retry: (state) => ({ ...state, road: IDLE }),
    reset: (state) => ({ ...state, road: IDLE }),
    cancel: (state) => ({ ...state, road: IDLE }),
    chooseTool: (state) => ({ ...state, road: IDLE }),
    error: (state, _stage, { text }) => ({ ...state, road: { kind: 'idle', error: text } }),
    restore: (state, _stage, { review, failure, recording }) => {
      const lastTaken = Math.max(state.lastTaken, recording ?? 0);
      if (review) {
        const { transcript, parse, arrived, target, error } = review;
        const held: HeldParse = { transcript, parse, arrived: arrived ?? parse, target, take: recording };
        return { ...state, lastTaken, road: { kind: 'reviewing', held, error } };
      }
      const take = state.held?.id === recording ? state.held : null;
      if (failure === null || !take) return state;
      return { ...state, lastTaken, road: { kind: 'failed', take, target: null, error: failure } };
    },
  },
  question: {
    // A new take hides the question; its take waits, and is replaced by the new one.
    tap: (state) => (state.take.kind === 'starting' ? { ...state, road: IDLE } : state),
    confirmShort: (state, stage) => {
      const target = targetOf(state.pick);
      return target ? transcribe(state, stage.take, target) : state;
    },
    reset: (state, stage) => dropTake(state, stage.take.id),
    held: replacedBy,
  },
  transcribing: {
    transcribed: (state, stage, { request, transcript, parse }) => {
      if (request !== stage.request) return state;
      if (!parse) return { ...state, road: IDLE };
      const held: HeldParse = { transcript, parse, arrived: parse, target: stage.target, take: stage.take.id };
      if (state.turbo && hasTitle(parse)) {
        // Turbo mode's one automatic send, decided as the parse arrives.
        const next = state.request + 1;
        return {
          state: { ...state, request: next, road: { kind: 'sending', held, request: next, auto: true } },
          effects: [{ type: 'create', request: next, target: held.target, parse }],
        };
      }
      return { ...state, road: { kind: 'reviewing', held, error: null } };
    },
    transcriptionFailed: (state, stage, { request, error }) =>
      request !== stage.request
        ? state
        : { ...state, road: { kind: 'failed', take: stage.take, target: stage.target, error } },
  },
  failed: {
    retry: retryFailed,
    reset: (state, stage) => dropTake(state, stage.take.id),
    // A tile the user chooses ends the error; the take stays marked as taken.
    chooseTool: (state) => ({ ...state, road: IDLE }),
    held: replacedBy,
  },
  reviewing: {
    edit: (state, stage, { field, value }) => ({
      ...state,
      road: { ...stage, held: { ...stage.held, parse: { ...stage.held.parse, [field]: value } } },
    }),
    reviewDestination: (state, stage, { id, name }) => ({
      ...state,
      road: {
        ...stage,
        held: { ...stage.held, target: { ...stage.held.target, destinationId: id, destinationName: name } },
      },
    }),
    send: (state, stage) => {
      const request = state.request + 1;
      return {
        state: { ...state, request, road: { kind: 'sending', held: stage.held, request, auto: false } },
        effects: [{ type: 'create', request, target: stage.held.target, parse: stage.held.parse }],
      };
    },
    reset: (state, stage) => dropTake(state, stage.held.take),
  },
  sending: {
    // The fields stay editable while the send runs; what was sent is what the request carried.
    edit: (state, stage, { field, value }) => ({
      ...state,
      road: { ...stage, held: { ...stage.held, parse: { ...stage.held.parse, [field]: value } } },
    }),
    sendEnded: (state, stage, { request, result, link }) => {
      if (request !== stage.request) return state;
      if (result.outcome !== 'created') {
        // The parse stays for the user, with the failure; nothing sends it again by itself.
        return { ...state, road: { kind: 'reviewing', held: stage.held, error: result.error } };
      }
      const { held } = stage;
      const title = typeof held.parse.title === 'string' ? held.parse.title : '';
      const effects: CaptureFlowEffect[] = [];
      if (held.take !== null) effects.push({ type: 'clearRecording', recording: held.take });
      effects.push({ type: 'taskCreated', toolName: held.target.toolName, title, link });
      return { state: { ...state, road: IDLE, taskSuccess: true }, effects };
    },
  },
};

/** Events every stage takes alike: they change what the stages read, not the stage. */
function common(state: CaptureFlowState, event: CaptureFlowEvent): CaptureFlowState {
  switch (event.type) {
    case 'held': {
      const { recording } = event;
      if (!recording) return state.held ? { ...state, held: null } : state;
      const { clock } = state;
      const elapsedSeconds = recording.elapsedSeconds ?? (clock.take === recording.id ? clock.seconds : 0);
      return { ...state, held: { ...recording, elapsedSeconds } };
    }
    case 'shown':
      return state.shown === event.shown ? state : { ...state, shown: event.shown };
    case 'tools':
      return { ...state, pick: listed(state.pick, event.tools, event.loading, event.kept) };
    case 'chooseTool':
      return { ...state, pick: chooseTool(state.pick, event.toolId) };
    case 'chooseDestination':
      return { ...state, pick: chooseDestination(state.pick, event.destination) };
    case 'turbo':
      // Only the value: a held parse is not sent because turbo mode came on.
      return state.turbo === event.on ? state : { ...state, turbo: event.on };
    case 'successShown':
      return state.taskSuccess ? { ...state, taskSuccess: false } : state;
    case 'sessionEnded':
      // Whatever runs belonged to the session that ended: its answers find another request number.
      return {
        ...INITIAL_FLOW_STATE,
        take: state.take,
        held: state.held,
        clock: { take: state.clock.take, seconds: 0 },
        shown: state.shown,
        request: state.request + 1,
        lastTaken: Math.max(state.lastTaken, state.held?.id ?? 0),
        turbo: state.turbo,
      };
    default:
      return state;
  }
}

/** Takes the held take for transcription when it is its turn: the road is free and the view shows where it goes. */
function takeHeld(state: CaptureFlowState): FlowStep {
  const { held, road, take } = state;
  // A take under way will replace the held one.
  if (!held || road.kind !== 'idle' || take.kind !== 'off' || !state.shown) return { state, effects: [] };
  if (held.id <= state.lastTaken) return { state, effects: [] };
  const target = targetOf(state.pick);
  if (!target) return { state, effects: [] };
  if (mustConfirmShortRecording(held.elapsedSeconds, false)) {
    return { state: { ...state, road: { kind: 'question', take: held } }, effects: [] };
  }
  return transcribe(state, held, target);
}

function apply<U extends { kind: string }>(
  table: StageTable<U>,
  stage: U,
  state: CaptureFlowState,
  event: CaptureFlowEvent,
): FlowStep {
  const handlers = table[stage.kind as U['kind']] as Partial<
    Record<
      CaptureFlowEvent['type'],
      (state: CaptureFlowState, stage: U, event: CaptureFlowEvent) => FlowStep | CaptureFlowState
    >
  >;
  const handler = handlers[event.type];
  if (!handler) return { state, effects: [] };
  const step = handler(state, stage, event);
  return 'effects' in step ? step : { state: step, effects: [] };
}

/** The events the stage of each side accepts, for tests and for reading. */
export function acceptedEvents(side: 'take' | 'road', kind: string): string[] {
  const table = (side === 'take' ? TAKE_TABLE : ROAD_TABLE) as Record<string, object>;
  return Object.keys(table[kind] ?? {});
}

/** The state after `event`, and what must happen for it. */
export function stepCaptureFlow(state: CaptureFlowState, event: CaptureFlowEvent): FlowStep {
  const shared = common(state, event);
  const onTake = apply(TAKE_TABLE, shared.take, shared, event);
  const onRoad = apply(ROAD_TABLE, onTake.state.road, onTake.state, event);
  const taken = takeHeld(onRoad.state);
  const effects = [...onTake.effects, ...onRoad.effects, ...taken.effects];
  return { state: taken.state, effects };
}

/** The held parse, under review or being sent. */
export function heldParse(state: CaptureFlowState): HeldParse | null {
  const { road } = state;
  return road.kind === 'reviewing' || road.kind === 'sending' ? road.held : null;
}

/** Whether a parse waits for the user's review (the HUD's review state). */
export function pendingReview(state: CaptureFlowState): boolean {
  return state.road.kind === 'reviewing';
}

/** The error the capture view shows in its error line (no parse held), and whether its take can be sent again. */
export function errorLine(state: CaptureFlowState): { text: string; failed: boolean } | null {
  const { road } = state;
  if (road.kind === 'failed') return { text: road.error, failed: true };
  if (road.kind === 'idle' && road.error !== null) return { text: road.error, failed: false };
  return null;
}

/** The failed take and its error, while the user has not retried or discarded it. */
export function failedTake(state: CaptureFlowState): { take: number; error: string } | null {
  const { road } = state;
  return road.kind === 'failed' ? { take: road.take.id, error: road.error } : null;
}

/** A take is starting or being recorded: the user has one under way. */
export function isTaking(state: CaptureFlowState): boolean {
  return state.take.kind === 'starting' || state.take.kind === 'recording';
}

/** How the orb looks, in either layout. */
export type OrbLook = 'idle' | 'starting' | 'recording' | 'processing';

export function orbLook(state: CaptureFlowState): OrbLook {
  switch (state.take.kind) {
    case 'starting':
      return 'starting';
    case 'recording':
      return 'recording';
    case 'stopping':
      return 'processing';
    case 'off':
      return state.road.kind === 'transcribing' || state.road.kind === 'sending' ? 'processing' : 'idle';
  }
}
