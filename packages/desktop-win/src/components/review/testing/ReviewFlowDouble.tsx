/**
 * The capture flow from the moment a parse arrives: a flow store whose transcription answers the
 * parse given here (no microphone, no upload), with the review dialog it drives and the real create
 * request. For tests of the review and the send without a recording.
 */
import { useEffect, useState } from 'react';
import { CaptureFlowContext } from '../../../contexts/captureFlowContext';
import { useCaptureFlow } from '../../../hooks/useCaptureFlow';
import { useToast } from '../../../hooks/useToast';
import { INITIAL_FLOW_STATE, errorLine, type CaptureFlowState } from '../../../recorder/captureFlow';
import { createCaptureFlow } from '../../../recorder/captureFlowStore';
import { createRecorderDouble } from '../../../recorder/testing/recorderDouble';
import { toIntegrationState } from '../../../services/integrationRows';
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

/** The flow with its tool and destination picked and shown, as the capture view leaves it. */
function pickedState(integrationName: string, selectedProject: string): CaptureFlowState {
  const tool = {
    ...toIntegrationState('jira', undefined, new Date(0).toISOString()),
    id: 'int-1',
    name: integrationName,
  };
  return {
    ...INITIAL_FLOW_STATE,
    shown: true,
    pick: {
      tools: [tool],
      loading: false,
      toolId: tool.id,
      destination: { id: selectedProject, name: null },
      initialised: tool.id,
    },
  };
}

function Shown({ savedProjects }: { savedProjects: SavedProject[] }) {
  const phase = useCaptureFlow((state) => state.road.kind);
  const error = useCaptureFlow((state) => errorLine(state)?.text ?? null);
  return (
    <>
      <p data-testid="phase">{phase}</p>
      {error && <p role="alert">{error}</p>}
      <ReviewDialogSlot savedProjects={savedProjects} />
    </>
  );
}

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
    const recorder = createRecorderDouble();
    const flow = createCaptureFlow({
      recorder,
      services: { transcribe: () => Promise.resolve({ transcript, parsedTask: held.parse }) },
      initial: pickedState(integrationName, selectedProject),
    });
    flow.attach();
    // A created task is told to the test even after the double has gone, as the shell hears of it.
    flow.subscribe(() => {
      if (!flow.getSnapshot().taskSuccess) return;
      flow.dispatch({ type: 'successShown' });
      onTaskSuccess?.();
    });
    const deliver = (parse: ParsedTask) => {
      held.parse = parse;
      held.takes += 1;
      recorder.set({ audioBlob: new Blob(), audioBlobId: held.takes, restoredElapsed: 5 });
    };
    return { flow, deliver };
  });
  const { flow, deliver } = world;

  useEffect(() => {
    flow.connect({
      toastSuccess: (message, options) => toast.success(message, options),
      toastInfo: (message) => toast.info(message),
    });
  }, [flow, toast]);
  useEffect(() => flow.dispatch({ type: 'turbo', on: turboMode }), [flow, turboMode]);
  useEffect(() => {
    exposeDeliver?.(deliver);
    if (initialParse && flow.getSnapshot().lastTaken === 0) deliver(initialParse);
    // Once: the first parse arrives when the double is shown.
    // eslint-disable-next-line react-hooks/exhaustive-deps
  }, []);

  return (
    <CaptureFlowContext.Provider value={flow}>
      <Shown savedProjects={savedProjects} />
    </CaptureFlowContext.Provider>
  );
}
