/**
 * The review of a held parse, mounted once by the capture view, and the hand-off the view gives it:
 * the held parse and its destination, the phase, the error, and the operations to edit, send or
 * discard. Sending (and turbo mode's automatic send) runs through `useTaskSend`, which enters and
 * leaves phase `send` through the hand-off, so the recording's mark follows every send.
 */
import { useTaskSend } from '../../hooks/useTaskSend';
import type { SendResult } from '../../services/taskCreate';
import type { IntegrationState } from '../../types/integrations';
import { ProjectDropdown, type SavedProject } from '../ProjectDropdown';
import { PlimReviewModal } from '../review/PlimReviewModal';
import type { LoadingState, ParsedTask } from './flowModel';

export interface TaskHandoff {
  parsedTask: ParsedTask | null;
  transcript: string | null;
  turboMode: boolean;
  loading: LoadingState;
  error: string | null;
  integration: IntegrationState | undefined;
  selectedProject: string | null;
  selectedProjectName: string | null;
  savedProjects: SavedProject[];
  onProjectChange: (id: string, name?: string) => void;
  /** Replaces the held parse by a copy with `field` set; nothing while no parse is held. */
  onFieldChange: (field: string, value: unknown) => void;
  /**
   * Enters phase `send` for the held parse and marks its recording as being sent, so no mounting of
   * the view transcribes it again meanwhile. False (and nothing changes) when there is nothing to send
   * or a send already runs.
   */
  beginSend: () => boolean;
  /**
   * Ends the send begun last. Created: the parse and the recording are dropped and the shell hears of
   * the success, even when the view has been left meanwhile. Otherwise the error shows with the parse.
   */
  endSend: (result: SendResult) => void;
  /** The reset: drops the parse, the error and the recording. */
  onDiscard: () => void;
}

export function ReviewDialogSlot({ handoff }: { handoff: TaskHandoff }) {
  const { handleSend, reviewOpen } = useTaskSend(handoff);
  const { integration } = handoff;
  return (
    <PlimReviewModal
      open={reviewOpen}
      parsedTask={handoff.parsedTask ?? {}}
      transcript={handoff.transcript}
      integrationId={integration?.id ?? ''}
      integrationName={integration?.name ?? 'Integration'}
      selectedProject={handoff.selectedProject}
      selectedProjectName={handoff.selectedProjectName}
      savedProjects={handoff.savedProjects}
      onProjectChange={handoff.onProjectChange}
      isSending={handoff.loading === 'send'}
      error={handoff.error}
      onFieldChange={handoff.onFieldChange}
      onSend={() => void handleSend()}
      onDiscard={handoff.onDiscard}
      renderDestinationPicker={(picker) => <ProjectDropdown {...picker} />}
    />
  );
}
