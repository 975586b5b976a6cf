/**
 * The review of the capture flow's held parse: the dialog shows the parse for the tool and the
 * destination it was reviewed for (the flow's target, not whatever tile the capture view selects
 * meanwhile), edits go back to the flow, and Create is the user's send.
 */
import type { CaptureFlowState } from '../../recorder/captureFlow';
import { INTEGRATION_EXPIRED } from '../../services/taskCreate';
import type { CaptureFlowStore } from '../../recorder/captureFlowStore';
import { ProjectDropdown, type SavedProject } from '../ProjectDropdown';
import { PlimReviewModal } from '../review/PlimReviewModal';

export interface ReviewDialogSlotProps {
  state: CaptureFlowState;
  dispatch: CaptureFlowStore['dispatch'];
  /** The saved destinations of the parse's tool. */
  savedProjects: SavedProject[];
  /** Told of a destination picked in the review, after the flow took it. */
  onProjectChange?: (id: string, name?: string) => void;
  /** Where the user reconnects a tool the send found disconnected. */
  onOpenIntegrations?: () => void;
}

/** Whether the review dialog shows the held parse. */
function reviewOpen(state: CaptureFlowState): boolean {
  return state.parse !== null && state.review && state.phase !== 'processing';
}

export function ReviewDialogSlot({
  state,
  dispatch,
  savedProjects,
  onProjectChange,
  onOpenIntegrations,
}: ReviewDialogSlotProps) {
  const { target } = state;
  return (
    <PlimReviewModal
      open={reviewOpen(state)}
      parsedTask={state.parse ?? {}}
      transcript={state.transcript}
      integrationId={target?.toolId ?? ''}
      integrationName={target?.toolName ?? 'Integration'}
      selectedProject={target?.destinationId ?? null}
      selectedProjectName={target?.destinationName ?? null}
      savedProjects={savedProjects}
      onProjectChange={(id, name) => {
        dispatch({ type: 'pickDestination', id, name: name ? name : null });
        onProjectChange?.(id, name);
      }}
      isSending={state.phase === 'send'}
      error={state.error}
      {...(onOpenIntegrations && state.error === INTEGRATION_EXPIRED ? { onReconnect: onOpenIntegrations } : {})}
      onFieldChange={(field, value) => dispatch({ type: 'edit', field, value })}
      onSend={() => dispatch({ type: 'send' })}
      onDiscard={() => dispatch({ type: 'reset' })}
      renderDestinationPicker={(picker) => <ProjectDropdown {...picker} />}
    />
  );
}
