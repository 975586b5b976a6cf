/**
 * The capture flow as a store the application shell owns beside its recorder: it keeps the flow's
 * state (./captureFlow) for the life of the shell, hears the recorder's phases and held takes as
 * events, runs the recording clock, runs the effects of each step (the recorder's operations, the
 * transcription upload, the create request, the notices) and feeds their answers back. Views
 * subscribe with `useSyncExternalStore` and come and go; what they started still ends here.
 */
import { isIntegrationEnabled } from '../config/integrationRegistry';
import {
  buildCreateRequest,
  createIntegrationTask,
  notifyTaskCreated,
  sendFailure,
  type ParsedTask,
  type SendResult,
} from '../services/taskCreate';
import { currentSession, readSessionAhead, type StoredSession } from '../services/tokenStore';
import {
  transcribeRecording,
  transcriptionErrorText,
  type Transcription,
  type TranscriptionRequest,
} from '../services/transcription';
import type { ToastOptions } from '../contexts/toast';
import type { IntegrationState } from '../types/integrations';
import { httpUrlOrNull } from '../utils/httpUrl';
import { IDLE_RECORDER, type RecorderSnapshot } from './audioRecorder';
import {
  INITIAL_FLOW_STATE,
  stepCaptureFlow,
  type CaptureFlowEffect,
  type CaptureFlowEvent,
  type CaptureFlowState,
} from './captureFlow';
import { keepPick, keptPick } from './keptCapture';

/** What the flow reads of the recorder, live, and the operations it drives. */
export interface FlowRecorder {
  getSnapshot: () => Pick<
    RecorderSnapshot,
    'phase' | 'phaseTake' | 'audioBlob' | 'audioBlobId' | 'restoredElapsed' | 'stream'
  >;
  subscribe: (listener: () => void) => () => void;
  /** Starts a take with the shell's limit. */
  startRecording: () => void;
  stopRecording: () => void;
  clearRecording: () => void;
  cancelRecording: () => void;
  cancelStart: () => void;
}

/** The shell's side: the toasts the flow raises. */
export interface FlowShell {
  toastSuccess: (message: string, options?: ToastOptions) => void;
  toastInfo: (message: string) => void;
}

/** The backend and desktop services the effects use; tests put doubles here. */
interface FlowServices {
  /** `sessionRead`: the session read begun while the take was still being written, when there is one. */
  transcribe: (request: TranscriptionRequest, sessionRead?: () => Promise<StoredSession>) => Promise<Transcription>;
  /** Begins the upload's session read ahead of it (tokenStore's `readSessionAhead`). */
  readSessionAhead: () => () => Promise<StoredSession>;
  create: (request: ParsedTask) => Promise<{ url: string | null }>;
  notify: (toolName: string, title: string) => Promise<void>;
  session: () => number;
}

const DEFAULT_SERVICES: FlowServices = {
  transcribe: (request, sessionRead) => transcribeRecording(request, sessionRead ? { sessionRead } : {}),
  readSessionAhead,
  create: (request) => createIntegrationTask(request),
  notify: notifyTaskCreated,
  session: currentSession,
};

const CLOCK_TICK_MS = 1000;

export interface CaptureFlowStore {
  getSnapshot: () => CaptureFlowState;
  subscribe: (listener: () => void) => () => void;
  dispatch: (event: CaptureFlowEvent) => void;
  /** The capture view's list of connected tools (the pick kept from before a reload joins it). */
  listTools: (tools: IntegrationState[], loading: boolean) => void;
  /** The capture view shows where a take goes, until the returned function is called. */
  show: () => () => void;
  /** Hands the flow the shell's toasts; they stay connected when the view that gave them leaves. */
  connect: (shell: FlowShell) => void;
  /** Hears the recorder until the returned function is called (the shell left). */
  attach: () => () => void;
}

interface CaptureFlowOptions {
  recorder: FlowRecorder;
  services?: Partial<FlowServices>;
  initial?: CaptureFlowState;
}

export function createCaptureFlow({
  recorder,
  services,
  initial = INITIAL_FLOW_STATE,
}: CaptureFlowOptions): CaptureFlowStore {
  const use: FlowServices = { ...DEFAULT_SERVICES, ...services };
  let state = initial;
  let shell: FlowShell | null = null;
  const listeners = new Set<() => void>();
  let clock: ReturnType<typeof setInterval> | undefined;
  /**
   * The session read begun when the latest take stopped: its upload follows as soon as the file is
   * written, and the read's round trip to the shell overlaps that writing. Taken by that upload.
   */
  let sessionAhead: (() => Promise<StoredSession>) | undefined;

  function dispatch(event: CaptureFlowEvent) {
    const before = state;
    const step = stepCaptureFlow(state, event);
    state = step.state;
    runClock();
    // The effects go first: a view's render is a task of its own, and an upload's request (its
    // session read, a round trip to the shell) would otherwise wait behind it.
    step.effects.forEach(run);
    if (state !== before) listeners.forEach((listener) => listener());
    if (state.pick !== before.pick && (event.type === 'chooseTool' || event.type === 'chooseDestination')) keepChoice();
  }

  /** The clock runs exactly while a take records. */
  function runClock() {
    const recording = state.take.kind === 'recording';
    if (recording && clock === undefined) clock = setInterval(() => dispatch({ type: 'tick' }), CLOCK_TICK_MS);
    else if (!recording && clock !== undefined) {
      clearInterval(clock);
      clock = undefined;
    }
  }

  /** The user's choice outlives the page (a reload brings it back). */
  function keepChoice() {
    const { toolId, destination } = state.pick;
    if (toolId === null) return;
    keepPick({ toolId, destinationId: destination?.id ?? null, destinationName: destination?.name ?? null });
  }

  /**
   * An answer counts only in the session that asked. One that comes back to another session ends
   * what it was for: the flow's state belonged to the session that is gone.
   */
  function answer(asked: number, event: CaptureFlowEvent & { request: number }) {
    if (use.session() === asked) dispatch(event);
    else if (event.request === state.request) dispatch({ type: 'sessionEnded' });
  }

  function run(effect: CaptureFlowEffect) {
    switch (effect.type) {
      case 'transcribe': {
        const { request, recording, toolKey } = effect;
        const session = use.session();
        const sessionRead = sessionAhead;
        sessionAhead = undefined;
        use
          .transcribe(
            { audio: recording.audio, integrationKey: toolKey, elapsedSeconds: recording.elapsedSeconds },
            sessionRead,
          )
          .then(
            ({ transcript, parsedTask }) =>
              answer(session, { type: 'transcribed', request, transcript, parse: parsedTask }),
            (failure: unknown) => {
              console.error('[VoiceToTaskFlow] Error:', failure);
              answer(session, { type: 'transcriptionFailed', request, error: transcriptionErrorText(failure) });
            },
          );
        return;
      }
      case 'create': {
        const { request, target, parse } = effect;
        if (!isIntegrationEnabled(target.toolKey)) {
          const refused: SendResult = { outcome: 'refused', error: 'Integration not supported' };
          dispatch({ type: 'sendEnded', request, result: refused, link: null });
          return;
        }
        const session = use.session();
        use.create(buildCreateRequest(target.toolKey, target.destinationId, parse)).then(
          ({ url }) =>
            answer(session, { type: 'sendEnded', request, result: { outcome: 'created' }, link: httpUrlOrNull(url) }),
          (failure: unknown) =>
            answer(session, { type: 'sendEnded', request, result: sendFailure(failure), link: null }),
        );
        return;
      }
      case 'taskCreated': {
        const { toolName, title, link } = effect;
        shell?.toastSuccess(
          `Task created in ${toolName}!`,
          link ? { action: { label: `Open in ${toolName}`, href: link } } : undefined,
        );
        void use.notify(toolName, title);
        return;
      }
      case 'notice':
        shell?.toastInfo(effect.text);
        return;
      case 'clearRecording':
        // A newer take may have replaced it meanwhile (say, in the compact HUD): that one stays.
        if (recorder.getSnapshot().audioBlobId === effect.recording) recorder.clearRecording();
        return;
      case 'startRecording':
        recorder.startRecording();
        // A recorder that took no start (it never does while the flow follows it) leaves no take starting.
        if (recorder.getSnapshot().phase === 'idle') dispatch({ type: 'recorder', phase: 'idle', take: 0 });
        return;
      case 'stopRecording':
        recorder.stopRecording();
        return;
      case 'cancelRecording':
        recorder.cancelRecording();
        return;
      case 'cancelStart':
        recorder.cancelStart();
        return;
    }
  }

  // The recorder's reports, as events: its phase, the take it holds, the microphone going away.
  let heard: ReturnType<FlowRecorder['getSnapshot']> = IDLE_RECORDER;
  let tracks: MediaStreamTrack[] = [];
  const lost = () => dispatch({ type: 'microphoneLost' });
  function watchStream(stream: MediaStream | null) {
    tracks.forEach((track) => track.removeEventListener('ended', lost));
    tracks = stream?.getAudioTracks() ?? [];
    tracks.forEach((track) => track.addEventListener('ended', lost));
  }
  function hear() {
    const now = recorder.getSnapshot();
    const before = heard;
    heard = now;
    if (now.stream !== before.stream) watchStream(now.stream);
    if (now.phase === 'stopping' && (before.phase !== 'stopping' || now.phaseTake !== before.phaseTake)) {
      sessionAhead = use.readSessionAhead();
    }
    if (now.phase !== before.phase || now.phaseTake !== before.phaseTake)
      dispatch({ type: 'recorder', phase: now.phase, take: now.phaseTake });
    if (now.audioBlobId !== before.audioBlobId || now.audioBlob !== before.audioBlob) {
      const { audioBlob, audioBlobId, restoredElapsed } = now;
      dispatch({
        type: 'held',
        recording:
          audioBlob && audioBlobId !== null
            ? { id: audioBlobId, audio: audioBlob, elapsedSeconds: restoredElapsed }
            : null,
      });
    }
  }

  return {
    getSnapshot: () => state,
    subscribe(listener) {
      listeners.add(listener);
      return () => listeners.delete(listener);
    },
    dispatch,
    listTools: (tools, loading) => dispatch({ type: 'tools', tools, loading, kept: keptPick() }),
    show() {
      dispatch({ type: 'shown', shown: true });
      return () => dispatch({ type: 'shown', shown: false });
    },
    connect(next) {
      shell = next;
    },
    attach() {
      const stopHearing = recorder.subscribe(hear);
      // What changed while nobody heard, as if it had been heard then.
      heard = { ...heard, stream: null };
      hear();
      return () => {
        stopHearing();
        watchStream(null);
        heard = { ...heard, stream: null };
      };
    },
  };
}
