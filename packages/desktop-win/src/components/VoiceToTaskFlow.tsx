/**
 * `VoiceToTaskFlow`, the capture view: wiring between the shell's capture flow (recorder/captureFlow,
 * from its context) and the screen. The flow owns every stage of a take and the tool and destination
 * it goes to, and outlives this view; the view draws them, hands the flow the shared integration list
 * and the user's actions, and tells it while it shows where a take goes (nothing transcribes while
 * it is gone, as in the HUD).
 */
import { Lightbulb } from 'lucide-react';
import { useCallback, useEffect, useMemo, useState, type MouseEvent } from 'react';
import { useCaptureFlow, useCaptureLevels, useCaptureStore } from '../hooks/useCaptureFlow';
import { useIntegrationStatus } from '../hooks/useIntegrationStatus';
import { errorLine, heldParse, orbLook, type CaptureFlowState } from '../recorder/captureFlow';
import { noDrag } from './dragRegion';
import { RecordingOrbWrapper } from './RecordingOrbWrapper';
import { ShortRecordingModal } from './ShortRecordingModal';
import { Spinner } from './Spinner';
import { VoiceCommandHelperModal } from './VoiceCommandHelperModal';
import { connectedIntegrations, savedProjectsOf, toggledSavedList } from './voiceToTask/flowModel';
import { IntegrationTile } from './voiceToTask/IntegrationTile';
import { TurboToggle } from './TurboToggle';
import { ReviewDialogSlot } from './voiceToTask/ReviewDialogSlot';
import { statusLine } from './voiceToTask/statusLine';
import { toolKeyOf } from '../services/toolKey';

interface VoiceToTaskFlowProps {
  turboMode: boolean;
  onTurboModeChange?: (turboMode: boolean) => void;
  onOpenIntegrations?: () => void;
}

/** What the capture view draws of the flow. */
function viewOf(state: CaptureFlowState) {
  const { road, pick } = state;
  return {
    look: orbLook(state),
    seconds: state.clock.seconds,
    road: road.kind,
    handingOver: state.take.kind === 'stopping',
    holdsParse: heldParse(state) !== null,
    error: errorLine(state),
    question: road.kind === 'question' ? road.take.elapsedSeconds : null,
    toolId: pick.toolId,
    destination: pick.destination,
  };
}

export function VoiceToTaskFlow({ turboMode, onTurboModeChange, onOpenIntegrations }: VoiceToTaskFlowProps) {
  const {
    integrations,
    loading: integrationsLoading,
    updateIntegration,
    setPrimaryIntegration,
    setPreferredResources,
  } = useIntegrationStatus();
  const flow = useCaptureStore();
  const levels = useCaptureLevels();
  const view = useCaptureFlow(viewOf);
  const [tipsOpen, setTipsOpen] = useState(false);

  const connected = useMemo(() => connectedIntegrations(integrations), [integrations]);
  // The flow's pick follows the shared list, which changes outside this view.
  useEffect(() => flow.listTools(connected, integrationsLoading), [flow, connected, integrationsLoading]);
  // While this view shows, a finished take goes to the tool and destination it shows.
  useEffect(() => flow.show(), [flow]);

  const { toolId, destination } = view;
  const currentIntegration = integrations.find((integration) => integration.id === toolId);
  const savedProjects = useMemo(() => savedProjectsOf(currentIntegration), [currentIntegration]);
  const reviewedToolId = useCaptureFlow((state) => heldParse(state)?.target.toolId ?? null);
  const reviewedIntegration = integrations.find((integration) => integration.id === reviewedToolId);
  const reviewSavedProjects = useMemo(() => savedProjectsOf(reviewedIntegration), [reviewedIntegration]);
  const isSelectedProjectSaved =
    destination !== null &&
    (currentIntegration?.savedResources ?? []).some((saved) => saved.externalResourceId === destination.id);
  // The hand-over of a stopped take is the first part of its transcription: the view says so from
  // the stop on, so it changes once there and not again as the upload begins (a repaint that the
  // upload's answer would wait behind where painting is done in software).
  const busy = view.road === 'transcribing' || view.road === 'sending' || view.handingOver;

  const handleProjectChange = useCallback(
    (id: string, name?: string) => {
      flow.dispatch({ type: 'chooseDestination', destination: { id, name: name ? name : null } });
      if (currentIntegration && id && id !== currentIntegration.defaultProject) {
        updateIntegration(currentIntegration.id, { defaultProject: id });
      }
    },
    [flow, currentIntegration, updateIntegration],
  );

  const handleToggleSavedDestination = () => {
    if (!currentIntegration || !destination) return;
    const resources = toggledSavedList(currentIntegration, destination, new Date());
    if (!resources) {
      flow.dispatch({ type: 'error', text: 'Select a destination before saving it.' });
      return;
    }
    // Its failure is the integration front's to record; only its success toast shows here.
    void setPreferredResources(currentIntegration.id, resources);
  };

  const tap = (event: MouseEvent) => flow.dispatch({ type: 'tap', repeat: event.detail > 1 });
  const reset = () => flow.dispatch({ type: 'reset' });

  // A destination picked in the review is this view's too when the review is for the selected tool.
  const onReviewProjectChange = (id: string, name?: string) => {
    if (reviewedToolId === toolId) handleProjectChange(id, name);
  };

  const { look } = view;
  const taking = look === 'starting' || look === 'recording';
  const statusText = statusLine({
    look,
    chosen: toolId !== null && destination !== null,
    listLoading: integrationsLoading && toolId === null,
  });
  // Nothing runs and no parse is held: the turbo toggle and the privacy line show.
  const free = !busy && !view.holdsParse;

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
          {free && <TurboToggle turboMode={turboMode} {...(onTurboModeChange ? { onTurboModeChange } : {})} />}
        </span>
      </div>

      <RecordingOrbWrapper
        // A starting take shows the recording look; its clock starts with the sound.
        state={look === 'starting' ? 'recording' : look}
        elapsed={look === 'starting' ? 0 : view.seconds}
        disabled={look === 'processing'}
        onClick={tap}
        liveLevels={levels}
      />

      {taking && (
        <div className="flex gap-3">
          {look === 'recording' && (
            <button
              type="button"
              onClick={() => flow.dispatch({ type: 'stop' })}
              className="qv-btn-primary rounded-xl px-4 py-2 text-sm font-medium"
            >
              Transcribe
            </button>
          )}
          <button
            type="button"
            onClick={() => flow.dispatch({ type: 'cancel' })}
            className="qv-btn-secondary rounded-xl px-4 py-2 text-sm font-medium"
          >
            Cancel
          </button>
        </div>
      )}

      {free && !taking && (
        <p role="note" aria-label="Privacy notice" className="m-0 text-xs text-muted-foreground">
          <span aria-hidden="true">🔒</span> Audio is deleted after transcription.
        </p>
      )}

      {busy && (
        <p role="status" className="m-0 flex items-center gap-2 text-sm text-indigo-200">
          <Spinner className="h-4 w-4 border-indigo-300" />
          {view.road === 'sending' ? 'Sending task...' : 'Processing voice recording...'}
        </p>
      )}

      {view.error && (
        <p role="alert" className="m-0 text-sm text-red-300">
          {view.error.text}{' '}
          <button
            type="button"
            onClick={() => flow.dispatch({ type: 'retry' })}
            className="text-indigo-300 underline hover:text-white"
          >
            Retry
          </button>
          {view.error.failed && (
            <>
              {' '}
              <button type="button" onClick={reset} className="text-indigo-300 underline hover:text-white">
                Discard
              </button>
            </>
          )}
        </p>
      )}

      <ReviewDialogSlot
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
            const selected = integration.id === toolId;
            return (
              <IntegrationTile
                key={toolKeyOf(integration) ?? integration.id}
                integration={integration}
                selected={selected}
                onSelect={() => flow.dispatch({ type: 'chooseTool', toolId: integration.id })}
                destination={
                  selected
                    ? {
                        value: destination?.id ?? null,
                        valueName: destination?.name ?? null,
                        savedProjects,
                        isSaved: isSelectedProjectSaved,
                        pickerDisabled: busy,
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
        open={view.question !== null}
        duration={view.question ?? 0}
        onConfirm={() => flow.dispatch({ type: 'confirmShort' })}
        onDiscard={reset}
      />
      <VoiceCommandHelperModal
        isOpen={tipsOpen}
        onClose={() => setTipsOpen(false)}
        integrationName={currentIntegration ? currentIntegration.name.toLowerCase() : null}
      />
    </section>
  );
}
