/**
 * The review of the capture flow's held parse: the dialog shows the parse for the tool and the
 * destination it was reviewed for (the flow's target, not whatever tile the capture view selects
 * meanwhile), edits go back to the flow, and Create is the user's send.
 */
import { useCaptureFlow, useCaptureStore } from '../../hooks/useCaptureFlow';
import type { CaptureFlowState } from '../../recorder/captureFlow';
import { INTEGRATION_EXPIRED } from '../../services/taskCreate';
import { ProjectDropdown, type SavedProject } from '../ProjectDropdown';
import { PlimReviewModal } from '../review/PlimReviewModal';

export interface ReviewDialogSlotProps {
  /** The saved destinations of the parse's tool. */
  savedProjects: SavedProject[];
  /** Told of a destination picked in the review, after the flow took it. */
  onProjectChange?: (id: string, name?: string) => void;
  /** Where the user reconnects a tool the send found disconnected. */
  onOpenIntegrations?: () => void;
}

/** What the dialog shows: open for a parse under review, and while the user's own send of it runs. */
function dialogOf(state: CaptureFlowState) {
  const { road } = state;
  if (road.kind === 'reviewing') return { open: true, held: road.held, sending: false, error: road.error };
  if (road.kind === 'sending') return { open: !road.auto, held: road.held, sending: true, error: null };
  return { open: false, held: null, sending: false, error: null };
}

export function ReviewDialogSlot({ savedProjects, onProjectChange, onOpenIntegrations }: ReviewDialogSlotProps) {
  const flow = useCaptureStore();
  const { open, held, sending, error } = useCaptureFlow(dialogOf);
  const target = held?.target;
  return (
    <PlimReviewModal
      open={open}
      parsedTask={held?.parse ?? {}}
      arrivedTask={held?.arrived ?? null}
      transcript={held?.transcript ?? null}
      integrationId={target?.toolId ?? ''}
      integrationName={target?.toolName ?? 'Integration'}
      selectedProject={target?.destinationId ?? null}
      selectedProjectName={target?.destinationName ?? null}
      savedProjects={savedProjects}
      onProjectChange={(id, name) => {
        flow.dispatch({ type: 'reviewDestination', id, name: name ? name : null });
        onProjectChange?.(id, name);
      }}
      isSending={sending}
      error={error}
      {...(onOpenIntegrations && error === INTEGRATION_EXPIRED ? { onReconnect: onOpenIntegrations } : {})}
      onFieldChange={(field, value) => flow.dispatch({ type: 'edit', field, value })}
      onSend={() => flow.dispatch({ type: 'send' })}
      onDiscard={() => flow.dispatch({ type: 'reset' })}
      renderDestinationPicker={(picker) => <ProjectDropdown {...picker} />}
    />
  );
}
