/**
 * The capture flow from the moment a parse arrives: a flow store whose transcription answers the
 * parse given here (no microphone, no upload), with the review dialog it drives and the real create
 * request. For tests of the review and the send without a recording.
 */
import { useEffect, useState, useSyncExternalStore } from 'react';
import { useToast } from '../../../hooks/useToast';
import type { FlowTarget } from '../../../recorder/captureFlow';
import { createCaptureFlow, type FlowRecorder } from '../../../recorder/captureFlowStore';
import type { ParsedTask } from '../../../services/taskCreate';
import { ReviewDialogSlot } from '../../voiceToTask/ReviewDialogSlot';
import type { SavedProject } from '../PlimReviewModal';

export interface ReviewFlowDoubleProps {
  initialParse: ParsedTask | null;
  turboMode?: boolean;
  integrationName?: string;
  selectedProject?: string;
  savedProjects?: SavedProject[];
  transcript?: string | null;
  onTaskSuccess?: () => void;
  /** Hands the test a way to deliver the next parse, as the next transcription would. */
  exposeDeliver?: (deliver: (parse: ParsedTask) => void) => void;
}

const NO_RECORDER: FlowRecorder = {
  getSnapshot: () => ({ isRecording: false, recordingId: 0, audioBlobId: null, stream: null }),
  startRecording: () => undefined,
  stopRecording: () => undefined,
  clearRecording: () => undefined,
  cancelRecording: () => undefined,
};

export function ReviewFlowDouble({
  initialParse,
  turboMode = false,
  integrationName = 'Jira',
  selectedProject = 'OPS',
  savedProjects = [{ id: 'OPS', name: 'Operations' }],
  transcript = null,
  onTaskSuccess,
  exposeDeliver,
}: ReviewFlowDoubleProps) {
  const toast = useToast();
  const [world] = useState(() => {
    const held = { parse: initialParse, takes: 0 };
    const flow = createCaptureFlow({
      recorder: NO_RECORDER,
      services: { transcribe: () => Promise.resolve({ transcript, parsedTask: held.parse }) },
    });
    const target: FlowTarget = {
      toolId: 'int-1',
      toolName: integrationName,
      toolKey: integrationName.toLowerCase(),
      destinationId: selectedProject,
      destinationName: null,
    };
    const deliver = (parse: ParsedTask) => {
      held.parse = parse;
      held.takes += 1;
      flow.dispatch({ type: 'offer', recording: { id: held.takes, audio: new Blob(), elapsedSeconds: 5 }, target });
    };
    return { flow, deliver };
  });
  const { flow, deliver } = world;
  const state = useSyncExternalStore(flow.subscribe, flow.getSnapshot);

  useEffect(() => {
    flow.connect({
      onProcessingChange: () => undefined,
      onPendingReviewChange: () => undefined,
      onTaskSuccess: () => onTaskSuccess?.(),
      toastSuccess: (message, options) => toast.success(message, options),
    });
  }, [flow, onTaskSuccess, toast]);
  useEffect(() => flow.dispatch({ type: 'turbo', on: turboMode }), [flow, turboMode]);
  useEffect(() => {
    exposeDeliver?.(deliver);
    if (initialParse && flow.getSnapshot().lastTaken === 0) deliver(initialParse);
    // Once: the first parse arrives when the double is shown.
    // eslint-disable-next-line react-hooks/exhaustive-deps
  }, []);

  return (
    <>
      <p data-testid="phase">{state.phase}</p>
      {state.error && state.parse === null && <p role="alert">{state.error}</p>}
      <ReviewDialogSlot state={state} dispatch={flow.dispatch} savedProjects={savedProjects} />
    </>
  );
}
