/**
 * `VoiceToTaskFlow`, the capture view: the user picks a connected tool and a destination, records
 * through the shell's recorder, and the finished recording is transcribed into a parsed task that is
 * held for review. The recording belongs to the shell and outlives this view; so does the mark of
 * what became of it (recorder/recordingMarks), which is what keeps a remounted view from taking a
 * recording whose parse is being sent.
 */
import { Lightbulb } from 'lucide-react';
import { useCallback, useEffect, useLayoutEffect, useMemo, useRef, useState, useSyncExternalStore } from 'react';
import { useIntegrationStatus } from '../hooks/useIntegrationStatus';
import { useToast } from '../hooks/useToast';
import type { CaptureCallbacks } from '../hooks/useCaptureSummary';
import { mustConfirmShortRecording } from '../recorder/shortRecording';
import { currentSession } from '../services/tokenStore';
import { transcribeRecording, transcriptionErrorText } from '../services/transcription';
import type { RecordingStateFromApp } from '../types/app';
import type { IntegrationState } from '../types/integrations';
import { noDrag } from './dragRegion';
import { RecordingOrbWrapper } from './RecordingOrbWrapper';
import { ShortRecordingModal } from './ShortRecordingModal';
import { Spinner } from './Spinner';
import { VoiceCommandHelperModal } from './VoiceCommandHelperModal';
import {
  connectedIntegrations,
  initialDestination,
  savedProjectsOf,
  toggledSavedList,
  type LoadingState,
  type ParsedTask,
} from './voiceToTask/flowModel';
import { IntegrationTile } from './voiceToTask/IntegrationTile';
import type { SendResult } from '../services/taskCreate';
import { TurboToggle } from './TurboToggle';
import { ReviewDialogSlot, type TaskHandoff } from './voiceToTask/ReviewDialogSlot';
import { toolKeyOf } from '../services/toolKey';

export interface VoiceToTaskFlowProps extends CaptureCallbacks {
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
  const { isRecording, audioBlob, audioBlobId, marks, recordingElapsed, audioData, stream, stopRecording } =
    recordingState;

  const [selectedIntegration, setSelectedIntegration] = useState<string | null>(null);
  const [selectedProject, setSelectedProject] = useState<string | null>(null);
  const [selectedProjectName, setSelectedProjectName] = useState<string | null>(null);
  const [transcribedText, setTranscribedText] = useState<string | null>(null);
  const [parsedTask, setParsedTask] = useState<ParsedTask | null>(null);
  const [loading, setLoading] = useState<LoadingState>('idle');
  const [error, setError] = useState<string | null>(null);
  const [didAutoSelect, setDidAutoSelect] = useState(false);
  const [showShortModal, setShowShortModal] = useState(false);
  const [pendingDuration, setPendingDuration] = useState<number | null>(null);
  const [allowShortRecordingProcessing, setAllowShortRecordingProcessing] = useState(false);
  /** The recording whose transcription failed; Retry sends it again instead of dropping it. */
  const [failedRecording, setFailedRecording] = useState<number | null>(null);
  const [tipsOpen, setTipsOpen] = useState(false);

  // This mounting's claim on recordings; a later mounting is another view.
  const [viewToken] = useState(() => Symbol('capture view'));
  const marksVersion = useSyncExternalStore(marks.subscribe, marks.getVersion);
  const lastInitializedIntegration = useRef<string | null>(null);
  const mounted = useRef(false);
  const parseRecording = useRef<number | null>(null);
  const sendingRecording = useRef<number | null>(null);
  // What the handlers read after an await or after the view was left: the latest render's values.
  const latest = useRef({ recordingState, loading });
  useLayoutEffect(() => {
    latest.current = { recordingState, loading };
  });

  useEffect(() => {
    mounted.current = true;
    return () => {
      mounted.current = false;
    };
  }, []);

  // A microphone that goes away ends the recording; what was captured until then is kept.
  useEffect(() => {
    const tracks = stream?.getAudioTracks() ?? [];
    const lost = () => {
      setError(MICROPHONE_LOST);
      stopRecording();
    };
    tracks.forEach((track) => track.addEventListener('ended', lost));
    return () => tracks.forEach((track) => track.removeEventListener('ended', lost));
  }, [stream, stopRecording]);

  const connected = useMemo(() => connectedIntegrations(integrations), [integrations]);
  const currentIntegration = integrations.find((integration) => integration.id === selectedIntegration);
  const savedProjects = useMemo(() => savedProjectsOf(currentIntegration), [currentIntegration]);
  const isSelectedProjectSaved =
    selectedProject !== null &&
    (currentIntegration?.savedResources ?? []).some((saved) => saved.externalResourceId === selectedProject);
  const canRecord = selectedIntegration !== null && selectedProject !== null && loading === 'idle';

  // Automatic selection: the first tile, whenever none of the connected tools is selected.
  useEffect(() => {
    const [first] = connected;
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
    // The destination follows the list's entry for the tool, which may arrive after the selection.
    // eslint-disable-next-line react-hooks/set-state-in-effect
    setError(null);
    const destination = initialDestination(integration);
    setSelectedProject(destination.id);
    setSelectedProjectName(destination.name);
    onProjectChange(destination.id, destination.name ?? undefined);
  }, [selectedIntegration, integrations, onProjectChange]);

  const handleIntegrationChange = (integration: IntegrationState) => {
    setSelectedIntegration(integration.id);
    setSelectedProject(null);
    setSelectedProjectName(null);
    setError(null);
    onIntegrationChange(summaryOf(integration));
    // The HUD must not keep offering the destination this view just dropped.
    onProjectChange(null);
  };

  const handleProjectChange = useCallback(
    (id: string, name?: string) => {
      const shownName = name ? name : null;
      setSelectedProject(id);
      setSelectedProjectName(shownName);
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
      setError('Select a destination before saving it.');
      return;
    }
    // Its failure is the integration front's to record; only its success toast shows here.
    void setPreferredResources(currentIntegration.id, resources);
  };

  const handleRetry = useCallback(() => {
    setError(null);
    setTranscribedText(null);
    setParsedTask(null);
    setShowShortModal(false);
    setPendingDuration(null);
    setAllowShortRecordingProcessing(false);
    setFailedRecording(null);
    const { recordingState: shell } = latest.current;
    if (shell.audioBlobId !== null) shell.marks.release(shell.audioBlobId, viewToken);
    shell.clearRecording();
  }, [viewToken]);

  /** Retry after a failed transcription sends the kept recording again; otherwise it is the reset. */
  const handleErrorRetry = () => {
    if (failedRecording === null || failedRecording !== audioBlobId) {
      handleRetry();
      return;
    }
    setError(null);
    setFailedRecording(null);
    marks.release(failedRecording, viewToken);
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
    setShowShortModal(false);
    setPendingDuration(null);
    setAllowShortRecordingProcessing(false);
    recordingState.startRecording();
  };

  const handleCancelRecording = () => {
    recordingState.cancelRecording();
    handleRetry();
  };

  const transcribe = useCallback(
    async (audio: Blob, recordingId: number, integration: IntegrationState | undefined, elapsedSeconds: number) => {
      setLoading('processing');
      marks.transcriptionStarted();
      onProcessingChange(true);
      setError(null);
      setFailedRecording(null);
      setTranscribedText(null);
      setParsedTask(null);
      const session = currentSession();
      // An answer is applied only to the view and the session that asked for it.
      const stillWanted = () => mounted.current && currentSession() === session;
      try {
        if (!integration) throw new Error('Integration not found');
        const result = await transcribeRecording({
          audio,
          integrationKey: integration.name.toLowerCase(),
          elapsedSeconds,
        });
        if (!stillWanted()) return;
        parseRecording.current = recordingId;
        setTranscribedText(result.transcript);
        setParsedTask(result.parsedTask);
      } catch (failure) {
        console.error('[VoiceToTaskFlow] Error:', failure);
        if (!stillWanted()) return;
        setError(transcriptionErrorText(failure));
        setFailedRecording(recordingId);
      } finally {
        // The shell hears the end only when no transcription of an earlier mounting still runs.
        if (marks.transcriptionEnded()) onProcessingChange(false);
        if (mounted.current) setLoading('idle');
      }
    },
    [marks, onProcessingChange],
  );

  // Taking a finished recording for transcription, once a tool and a destination are chosen.
  useEffect(() => {
    if (!audioBlob || audioBlobId === null || !selectedIntegration || !selectedProject) return;
    // A recording under way will replace the held one.
    if (isRecording) return;
    if (!marks.mayTake(audioBlobId, viewToken)) return;
    if (mustConfirmShortRecording(recordingElapsed, allowShortRecordingProcessing)) {
      // The recording is the shell's; the question follows its arrival.
      // eslint-disable-next-line react-hooks/set-state-in-effect
      setPendingDuration(recordingElapsed);
      setShowShortModal(true);
      return;
    }
    marks.take(audioBlobId, viewToken);
    setAllowShortRecordingProcessing(false);
    setShowShortModal(false);
    setPendingDuration(null);
    const integration = integrations.find((candidate) => candidate.id === selectedIntegration);
    void transcribe(audioBlob, audioBlobId, integration, recordingElapsed);
  }, [
    audioBlob,
    audioBlobId,
    isRecording,
    selectedIntegration,
    selectedProject,
    recordingElapsed,
    integrations,
    allowShortRecordingProcessing,
    marks,
    marksVersion,
    viewToken,
    transcribe,
  ]);

  useEffect(() => {
    onPendingReviewChange(parsedTask !== null && loading === 'idle');
  }, [parsedTask, loading, onPendingReviewChange]);

  const onFieldChange = useCallback((field: string, value: unknown) => {
    setParsedTask((current) => (current ? { ...current, [field]: value } : current));
  }, []);

  const beginSend = useCallback(() => {
    if (!parsedTask || latest.current.loading !== 'idle') return false;
    const recordingId = parseRecording.current;
    sendingRecording.current = recordingId;
    if (recordingId !== null) marks.sendStarted(recordingId);
    latest.current.loading = 'send';
    setLoading('send');
    setError(null);
    return true;
  }, [parsedTask, marks]);

  const endSend = useCallback(
    (result: SendResult) => {
      const recordingId = sendingRecording.current;
      sendingRecording.current = null;
      if (recordingId !== null) marks.sendEnded(recordingId, result.outcome);
      if (result.outcome === 'created') {
        // Only the recording that was sent is dropped; a newer one waits for its own turn.
        const shell = latest.current.recordingState;
        if (recordingId === null || shell.audioBlobId === recordingId) shell.clearRecording();
        onTaskSuccess();
        if (!mounted.current) return;
        setParsedTask(null);
        setTranscribedText(null);
      } else if (mounted.current) {
        setError(result.error);
      }
      if (mounted.current) setLoading('idle');
    },
    [marks, onTaskSuccess],
  );

  const handoff: TaskHandoff = {
    parsedTask,
    transcript: transcribedText,
    turboMode,
    loading,
    error,
    integration: currentIntegration,
    selectedProject,
    selectedProjectName,
    savedProjects,
    onProjectChange: handleProjectChange,
    onFieldChange,
    beginSend,
    endSend,
    onDiscard: handleRetry,
  };

  const busy = loading === 'processing' || loading === 'send';
  const orbState = busy ? 'processing' : isRecording ? 'recording' : 'idle';
  const statusText = isRecording ? 'Recording...' : canRecord ? 'Tap the orb to start' : 'Select platform & project';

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
        onClick={isRecording ? recordingState.stopRecording : handleStartRecording}
        audioLevel={audioData.audioLevel}
        bassLevel={audioData.bassLevel}
        midLevel={audioData.midLevel}
        trebleLevel={audioData.trebleLevel}
      />

      {isRecording && (
        <div className="flex gap-3">
          <button
            type="button"
            onClick={recordingState.stopRecording}
            className="qv-btn-primary rounded-xl px-4 py-2 text-sm font-medium"
          >
            Transcribe
          </button>
          <button
            type="button"
            onClick={handleCancelRecording}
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

      <ReviewDialogSlot handoff={handoff} />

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
        open={showShortModal}
        duration={pendingDuration ?? 0}
        onConfirm={() => {
          setShowShortModal(false);
          setAllowShortRecordingProcessing(true);
        }}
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
