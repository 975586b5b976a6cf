/**
 * The capture flow as a store the application shell owns beside its recorder: it keeps the flow's
 * state (./captureFlow) for the life of the shell, runs the effects of each step (the transcription
 * upload, the create request, the recorder's operations, the notice of a created task) and feeds
 * their answers back. Views subscribe with `useSyncExternalStore` and come and go; what they started
 * still ends here, and the shell still hears of it.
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
import { currentSession } from '../services/tokenStore';
import {
  transcribeRecording,
  transcriptionErrorText,
  type Transcription,
  type TranscriptionRequest,
} from '../services/transcription';
import type { ToastOptions } from '../contexts/toast';
import { httpUrlOrNull } from '../utils/httpUrl';
import {
  INITIAL_FLOW_STATE,
  pendingReview,
  stepCaptureFlow,
  type CaptureFlowEffect,
  type CaptureFlowEvent,
  type CaptureFlowState,
} from './captureFlow';

/** What the flow reads of the recorder, live, and the operations it drives. */
export interface FlowRecorder {
  getSnapshot: () => { isRecording: boolean; recordingId: number; audioBlobId: number | null; stream: unknown };
  /** Starts a take with the shell's limit. */
  startRecording: () => void;
  stopRecording: () => void;
  clearRecording: () => void;
  cancelRecording: () => void;
}

/** The shell's side: its summary callbacks and the toast of a created task. */
interface FlowShell {
  onProcessingChange: (processing: boolean) => void;
  onPendingReviewChange: (pending: boolean) => void;
  onTaskSuccess: () => void;
  toastSuccess: (message: string, options?: ToastOptions) => void;
}

/** The backend and desktop services the effects use; tests put doubles here. */
interface FlowServices {
  transcribe: (request: TranscriptionRequest) => Promise<Transcription>;
  create: (request: ParsedTask) => Promise<{ url: string | null }>;
  notify: (toolName: string, title: string) => Promise<void>;
  session: () => number;
}

const DEFAULT_SERVICES: FlowServices = {
  transcribe: (request) => transcribeRecording(request),
  create: (request) => createIntegrationTask(request),
  notify: notifyTaskCreated,
  session: currentSession,
};

export interface CaptureFlowStore {
  getSnapshot: () => CaptureFlowState;
  subscribe: (listener: () => void) => () => void;
  dispatch: (event: CaptureFlowEvent) => void;
  /** The orb's start, in either layout: nothing starts while a stopped take is being handed over. */
  startTake: () => void;
  stopTake: () => void;
  /** Hands the flow the shell's callbacks; they stay connected when the view that gave them leaves. */
  connect: (shell: FlowShell) => void;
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
  // What the shell was last told, so it hears each change once.
  let told = { processing: false, pending: false };

  function tellShell() {
    if (!shell) return;
    const processing = state.phase === 'processing';
    const pending = pendingReview(state);
    if (processing !== told.processing) shell.onProcessingChange(processing);
    if (pending !== told.pending) shell.onPendingReviewChange(pending);
    told = { processing, pending };
  }

  function dispatch(event: CaptureFlowEvent) {
    const step = stepCaptureFlow(state, event);
    if (step.state !== state) {
      state = step.state;
      tellShell();
      listeners.forEach((listener) => listener());
    }
    step.effects.forEach(run);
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
        use
          .transcribe({ audio: recording.audio, integrationKey: toolKey, elapsedSeconds: recording.elapsedSeconds })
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
        shell?.onTaskSuccess();
        void use.notify(toolName, title);
        return;
      }
      case 'clearRecording':
        // A newer take may have replaced it meanwhile (say, in the compact HUD): that one stays.
        if (recorder.getSnapshot().audioBlobId === effect.recording) recorder.clearRecording();
        return;
      case 'startRecording':
        recorder.startRecording();
        return;
      case 'stopRecording':
        recorder.stopRecording();
        return;
      case 'cancelRecording':
        recorder.cancelRecording();
        return;
    }
  }

  return {
    getSnapshot: () => state,
    subscribe(listener) {
      listeners.add(listener);
      return () => listeners.delete(listener);
    },
    dispatch,
    startTake() {
      const { stopping } = state;
      if (stopping !== null) {
        const now = recorder.getSnapshot();
        // Handed over: its recording is published, or its microphone is released without one.
        if (now.audioBlobId === stopping || now.recordingId !== stopping || (!now.isRecording && now.stream === null))
          dispatch({ type: 'takeHandedOver' });
      }
      dispatch({ type: 'startTake' });
    },
    stopTake() {
      const now = recorder.getSnapshot();
      dispatch({ type: 'stopTake', recording: now.isRecording ? now.recordingId : null });
    },
    connect(next) {
      shell = next;
      tellShell();
    },
  };
}
