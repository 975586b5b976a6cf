/**
 * `VoiceToTaskFlow`, the capture view: the user picks a connected tool and a destination and records
 * through the shell's recorder. What becomes of a finished recording (the transcription, the parse
 * held for review, the send) is the capture flow's (recorder/captureFlow), which the shell owns and
 * which outlives this view; the view offers it each held recording with the tool and destination
 * chosen here, shows its state and passes the user's actions on.
 */
import { Lightbulb } from 'lucide-react';
import { useCallback, useEffect, useMemo, useRef, useState, useSyncExternalStore } from 'react';
import { useIntegrationStatus } from '../hooks/useIntegrationStatus';
import { useToast } from '../hooks/useToast';
import type { CaptureCallbacks } from '../hooks/useCaptureSummary';
import type { FlowTarget } from '../recorder/captureFlow';
import { keepPick, keptPick } from '../recorder/keptCapture';
import type { RecordingStateFromApp } from '../types/app';
import type { IntegrationState } from '../types/integrations';
import { noDrag } from './dragRegion';
import { RecordingOrbWrapper } from './RecordingOrbWrapper';
import { ShortRecordingModal } from './ShortRecordingModal';
import { Spinner } from './Spinner';
import { VoiceCommandHelperModal } from './VoiceCommandHelperModal';
import { connectedIntegrations, initialDestination, savedProjectsOf, toggledSavedList } from './voiceToTask/flowModel';
import { IntegrationTile } from './voiceToTask/IntegrationTile';
import { TurboToggle } from './TurboToggle';
import { ReviewDialogSlot } from './voiceToTask/ReviewDialogSlot';
import { statusLine } from './voiceToTask/statusLine';
import { toolKeyOf } from '../services/toolKey';

interface VoiceToTaskFlowProps extends CaptureCallbacks {
  turboMode: boolean;
  recordingState: RecordingStateFromApp;
  onTurboModeChange?: (turboMode: boolean) => void;
  onOpenIntegrations?: () => void;
}

const PICK_TILE = 'Pick an integration tile first to choose where your task lands.';
const PICK_DESTINATION = 'Pick a destination project before recording.';
const MICROPHONE_LOST = 'The microphone stopped during the recording. Check your microphone and try again.';

/** The tool as the shell's summary knows it. */
function summaryOf({ id, name, icon }: IntegrationState) {
  return { id, name, icon };
}

export function VoiceToTaskFlow({
  turboMode,
  recordingState,
  onTurboModeChange,
  onIntegrationChange,
  onProjectChange,
  onProcessingChange,
  onPendingReviewChange,
  onTaskSuccess,
  onOpenIntegrations,
}: VoiceToTaskFlowProps) {
  const {
    integrations,
    loading: integrationsLoading,
    updateIntegration,
    setPrimaryIntegration,
    setPreferredResources,
  } = useIntegrationStatus();
  const toast = useToast();
  const { flow, isRecording, audioBlob, audioBlobId, recordingElapsed, audioData, stream } = recordingState;
  const flowState = useSyncExternalStore(flow.subscribe, flow.getSnapshot);
  const { phase: loading, parse: parsedTask, error, question, failedRecording } = flowState;

  const [selectedIntegration, setSelectedIntegration] = useState<string | null>(null);
  const [selectedProject, setSelectedProject] = useState<string | null>(null);
  const [selectedProjectName, setSelectedProjectName] = useState<string | null>(null);
  const [didAutoSelect, setDidAutoSelect] = useState(false);
  const [tipsOpen, setTipsOpen] = useState(false);
  const lastInitializedIntegration = useRef<string | null>(null);

  // The shell's callbacks keep their identity for its life: the flow keeps them when this view goes.
  useEffect(() => {
    flow.connect({
      onProcessingChange,
      onPendingReviewChange,
      onTaskSuccess,
      toastSuccess: (message, options) => toast.success(message, options),
    });
  }, [flow, onProcessingChange, onPendingReviewChange, onTaskSuccess, toast]);
  useEffect(() => flow.dispatch({ type: 'turbo', on: turboMode }), [flow, turboMode]);

  // A microphone that goes away ends the recording; what was captured until then is kept.
  useEffect(() => {
    const tracks = stream?.getAudioTracks() ?? [];
    const lost = () => {
      flow.dispatch({ type: 'error', text: MICROPHONE_LOST });
      flow.stopTake();
    };
    tracks.forEach((track) => track.addEventListener('ended', lost));
    return () => tracks.forEach((track) => track.removeEventListener('ended', lost));
  }, [stream, flow]);

  const connected = useMemo(() => connectedIntegrations(integrations), [integrations]);
  const currentIntegration = integrations.find((integration) => integration.id === selectedIntegration);
  const savedProjects = useMemo(() => savedProjectsOf(currentIntegration), [currentIntegration]);
  const reviewedIntegration = integrations.find((integration) => integration.id === flowState.target?.toolId);
  const reviewSavedProjects = useMemo(() => savedProjectsOf(reviewedIntegration), [reviewedIntegration]);
  const isSelectedProjectSaved =
    selectedProject !== null &&
    (currentIntegration?.savedResources ?? []).some((saved) => saved.externalResourceId === selectedProject);

  // Automatic selection: the first tile, whenever none of the connected tools is selected.
  useEffect(() => {
    // The tool picked before the page loaded anew, while it is still connected; else the first.
    const kept = keptPick();
    const first = connected.find((integration) => integration.id === kept?.toolId) ?? connected[0];
    if (integrationsLoading || !first) return;
    if (didAutoSelect && connected.some((integration) => integration.id === selectedIntegration)) return;
    // The selection follows the shared list, which changes outside this view.
    // eslint-disable-next-line react-hooks/set-state-in-effect
    setSelectedIntegration(first.id);
    setDidAutoSelect(true);
    onIntegrationChange(summaryOf(first));
  }, [integrationsLoading, connected, didAutoSelect, selectedIntegration, onIntegrationChange]);

  // Destination initialisation, once per newly selected tool.
  useEffect(() => {
    if (!selectedIntegration || selectedIntegration === lastInitializedIntegration.current) return;
    const integration = integrations.find((candidate) => candidate.id === selectedIntegration);
    if (!integration) return;
    lastInitializedIntegration.current = selectedIntegration;
    flow.dispatch({ type: 'clearIdleError' });
    const kept = keptPick();
    const destination =
      kept?.toolId === integration.id && kept.destinationId !== null
        ? { id: kept.destinationId, name: kept.destinationName }
        : initialDestination(integration);
    // The destination follows the list's entry for the tool, which may arrive after the selection.
    // eslint-disable-next-line react-hooks/set-state-in-effect
    setSelectedProject(destination.id);
    setSelectedProjectName(destination.name);
    onProjectChange(destination.id, destination.name ?? undefined);
  }, [selectedIntegration, integrations, onProjectChange, flow]);

  const handleIntegrationChange = (integration: IntegrationState) => {
    setSelectedIntegration(integration.id);
    setSelectedProject(null);
    setSelectedProjectName(null);
    keepPick({ toolId: integration.id, destinationId: null, destinationName: null });
    flow.dispatch({ type: 'clearIdleError' });
    onIntegrationChange(summaryOf(integration));
    // The HUD must not keep offering the destination this view just dropped.
    onProjectChange(null);
  };

  const handleProjectChange = useCallback(
    (id: string, name?: string) => {
      const shownName = name ? name : null;
      setSelectedProject(id);
      setSelectedProjectName(shownName);
      if (currentIntegration)
        keepPick({ toolId: currentIntegration.id, destinationId: id, destinationName: shownName });
      onProjectChange(id, shownName ?? undefined);
      if (currentIntegration && id && id !== currentIntegration.defaultProject) {
        updateIntegration(currentIntegration.id, { defaultProject: id });
      }
    },
    [currentIntegration, onProjectChange, updateIntegration],
  );

  const handleToggleSavedDestination = () => {
    if (!currentIntegration || !selectedProject) return;
    const resources = toggledSavedList(
      currentIntegration,
      { id: selectedProject, name: selectedProjectName },
      new Date(),
    );
    if (!resources) {
      flow.dispatch({ type: 'error', text: 'Select a destination before saving it.' });
      return;
    }
    // Its failure is the integration front's to record; only its success toast shows here.
    void setPreferredResources(currentIntegration.id, resources);
  };

  const handleRetry = () => flow.dispatch({ type: 'reset' });

  /** Retry after a failed transcription sends the kept recording again; otherwise it is the reset. */
  const handleErrorRetry = () => {
    if (failedRecording !== null && failedRecording === audioBlobId) flow.dispatch({ type: 'retryTranscription' });
    else handleRetry();
  };

  const handleStartRecording = () => {
    if (!selectedIntegration) {
      toast.info(PICK_TILE);
      return;
    }
    if (!selectedProject) {
      toast.info(PICK_DESTINATION);
      return;
    }
    flow.startTake();
  };

  // What a finished recording is sent with: the tool and destination chosen here now.
  const target = useMemo<FlowTarget | null>(
    () =>
      currentIntegration && selectedProject
        ? {
            toolId: currentIntegration.id,
            toolName: currentIntegration.name,
            toolKey: currentIntegration.name.toLowerCase(),
            destinationId: selectedProject,
            destinationName: selectedProjectName,
          }
        : null,
    [currentIntegration, selectedProject, selectedProjectName],
  );

  // Offering the held recording to the flow, which takes it when it is free and has not taken it yet.
  useEffect(() => {
    // A recording under way will replace the held one.
    if (!audioBlob || audioBlobId === null || isRecording || !target) return;
    flow.dispatch({
      type: 'offer',
      recording: { id: audioBlobId, audio: audioBlob, elapsedSeconds: recordingElapsed },
      target,
    });
  }, [audioBlob, audioBlobId, isRecording, target, recordingElapsed, flow, flowState]);

  // A destination picked in the review is this view's too when the review is for the selected tool.
  const onReviewProjectChange = (id: string, name?: string) => {
    if (flowState.target?.toolId === selectedIntegration) handleProjectChange(id, name);
  };

  const busy = loading === 'processing' || loading === 'send';
  const orbState = busy ? 'processing' : isRecording ? 'recording' : 'idle';
  const statusText = statusLine({
    isRecording,
    chosen: selectedIntegration !== null && selectedProject !== null,
    listLoading: integrationsLoading && selectedIntegration === null,
  });

  return (
    <section
      {...noDrag}
      aria-label="Voice capture"
      className="mx-auto flex w-full max-w-md animate-fade-in-up flex-col items-center gap-4 text-center"
    >
      <div className="flex w-full items-center justify-between text-sm">
        <span className="text-muted-foreground">{statusText}</span>
        <span className="flex items-center gap-3">
          <button
            type="button"
            onClick={() => setTipsOpen(true)}
            className="flex items-center gap-1 text-xs text-indigo-300 hover:text-white"
          >
            <Lightbulb size={14} aria-hidden="true" />
            Voice tips
          </button>
          {loading === 'idle' && parsedTask === null && (
            <TurboToggle turboMode={turboMode} {...(onTurboModeChange ? { onTurboModeChange } : {})} />
          )}
        </span>
      </div>

      <RecordingOrbWrapper
        state={orbState}
        elapsed={recordingElapsed}
        disabled={busy}
        onClick={isRecording ? flow.stopTake : handleStartRecording}
        audioLevel={audioData.audioLevel}
        bassLevel={audioData.bassLevel}
        midLevel={audioData.midLevel}
        trebleLevel={audioData.trebleLevel}
      />

      {isRecording && (
        <div className="flex gap-3">
          <button
            type="button"
            onClick={flow.stopTake}
            className="qv-btn-primary rounded-xl px-4 py-2 text-sm font-medium"
          >
            Transcribe
          </button>
          <button
            type="button"
            onClick={() => flow.dispatch({ type: 'cancelTake' })}
            className="qv-btn-secondary rounded-xl px-4 py-2 text-sm font-medium"
          >
            Cancel
          </button>
        </div>
      )}

      {loading === 'idle' && parsedTask === null && !isRecording && (
        <p role="note" aria-label="Privacy notice" className="m-0 text-xs text-muted-foreground">
          <span aria-hidden="true">🔒</span> Audio is deleted after transcription.
        </p>
      )}

      {busy && (
        <p role="status" className="m-0 flex items-center gap-2 text-sm text-indigo-200">
          <Spinner className="h-4 w-4 border-indigo-300" />
          {loading === 'processing' ? 'Processing voice recording...' : 'Sending task...'}
        </p>
      )}

      {error && parsedTask === null && (
        <p role="alert" className="m-0 text-sm text-red-300">
          {error}{' '}
          <button type="button" onClick={handleErrorRetry} className="text-indigo-300 underline hover:text-white">
            Retry
          </button>
          {failedRecording !== null && failedRecording === audioBlobId && (
            <>
              {' '}
              <button type="button" onClick={handleRetry} className="text-indigo-300 underline hover:text-white">
                Discard
              </button>
            </>
          )}
        </p>
      )}

      <ReviewDialogSlot
        state={flowState}
        dispatch={flow.dispatch}
        savedProjects={reviewSavedProjects}
        onProjectChange={onReviewProjectChange}
        {...(onOpenIntegrations ? { onOpenIntegrations } : {})}
      />

      {integrationsLoading ? (
        <div className="flex w-full flex-col gap-3">
          <p role="status" aria-live="polite" className="m-0 text-sm text-muted-foreground">
            Loading your platforms...
          </p>
          {[0, 1, 2].map((card) => (
            <div key={card} className="h-16 w-full animate-pulse rounded-2xl bg-white/5" />
          ))}
        </div>
      ) : connected.length === 0 ? (
        <section
          aria-label="Get started with Quorvane"
          className="flex w-full flex-col items-center gap-2 rounded-2xl border border-dashed border-white/15 p-6"
        >
          <span aria-hidden="true" className="text-2xl text-indigo-300">
            +
          </span>
          <h2 className="m-0 text-base font-semibold text-white">Connect your first tool</h2>
          <p className="m-0 text-sm text-muted-foreground">
            Pick where your tasks should land - Asana, Notion, Todoist, or any of the others. Once connected, the orb
            wakes up and you can record.
          </p>
          <button
            type="button"
            onClick={onOpenIntegrations}
            disabled={!onOpenIntegrations}
            className="qv-btn-primary mt-2 rounded-xl px-4 py-2 text-sm font-medium"
          >
            Connect a platform
          </button>
        </section>
      ) : (
        <div className="flex w-full flex-col gap-3 text-left">
          {connected.map((integration) => {
            const selected = integration.id === selectedIntegration;
            return (
              <IntegrationTile
                key={toolKeyOf(integration) ?? integration.id}
                integration={integration}
                selected={selected}
                onSelect={() => handleIntegrationChange(integration)}
                destination={
                  selected
                    ? {
                        value: selectedProject,
                        valueName: selectedProjectName,
                        savedProjects,
                        isSaved: isSelectedProjectSaved,
                        pickerDisabled: loading !== 'idle',
                        onChange: handleProjectChange,
                        onMakePrimary: () => void setPrimaryIntegration(integration.id),
                        onToggleSaved: handleToggleSavedDestination,
                      }
                    : null
                }
              />
            );
          })}
        </div>
      )}

      <ShortRecordingModal
        open={question !== null}
        duration={question?.duration ?? 0}
        onConfirm={() => flow.dispatch({ type: 'confirmShort' })}
        onDiscard={handleRetry}
      />
      <VoiceCommandHelperModal
        isOpen={tipsOpen}
        onClose={() => setTipsOpen(false)}
        integrationName={currentIntegration ? currentIntegration.name.toLowerCase() : null}
      />
    </section>
  );
}
