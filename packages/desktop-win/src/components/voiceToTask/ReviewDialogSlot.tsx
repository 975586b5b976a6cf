/**
 * Where the capture view mounts the review of a held parse, and the hand-off it gives it: the held
 * parse and its destination, the phase, the error, and the operations to edit, send or discard.
 * Until the review dialog is mounted here, the slot shows the held task's title and sends it
 * unedited through the same hand-off.
 */
import { isApiError } from '../../api/apiError';
import { apiClient } from '../../api/client';
import type { IntegrationState } from '../../types/integrations';
import { formatErrorForUser } from '../../utils/errors';
import type { SavedProject } from '../ProjectDropdown';
import type { SendOutcome } from '../../recorder/recordingMarks';
import type { LoadingState, ParsedTask } from './flowModel';

export type SendResult = { outcome: 'created' } | { outcome: Exclude<SendOutcome, 'created'>; error: string };

export interface TaskHandoff {
  /** Turbo mode is off, a parse is held and the phase is `idle` or `send`. */
  open: boolean;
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

/** The create request for the held parse as it is; its outcome as the hand-off takes it. */
async function sendUnedited(handoff: TaskHandoff): Promise<void> {
  const { parsedTask, integration, selectedProject } = handoff;
  if (!parsedTask || !integration || !selectedProject || !handoff.beginSend()) return;
  try {
    await apiClient.post('/api/tasks/create-integration', {
      integrationType: integration.name.toLowerCase(),
      containerId: selectedProject,
      ...parsedTask,
    });
    handoff.endSend({ outcome: 'created' });
  } catch (failure) {
    // Without an answer the task may have been created: it is not offered for sending again.
    const outcome = isApiError(failure) && failure.response ? 'refused' : 'unknown';
    handoff.endSend({ outcome, error: formatErrorForUser(failure, 'task') });
  }
}

export function ReviewDialogSlot({ handoff }: { handoff: TaskHandoff }) {
  const { open, parsedTask, loading, onDiscard, integration, error } = handoff;
  if (!open || !parsedTask) return null;
  const title = typeof parsedTask.title === 'string' ? parsedTask.title : '';
  const name = integration?.name ?? 'Integration';
  return (
    <section
      aria-label="Parsed task"
      className="qv-panel-elevated flex w-full flex-col gap-3 rounded-2xl p-4 text-left"
    >
      <h2 className="m-0 text-base font-semibold text-white">Review Task</h2>
      <p className="m-0 text-sm break-words text-foreground/90">{title.trim() === '' ? 'Untitled task' : title}</p>
      {error && (
        <p role="alert" className="m-0 text-sm text-red-300">
          {error}
        </p>
      )}
      <div className="flex justify-end gap-2">
        <button
          type="button"
          onClick={() => void sendUnedited(handoff)}
          disabled={loading === 'send' || title.trim() === ''}
          className="qv-btn-primary rounded-xl px-4 py-2 text-sm font-medium"
        >
          {loading === 'send' ? 'Sending...' : `Create in ${name}`}
        </button>
        <button
          type="button"
          onClick={onDiscard}
          disabled={loading === 'send'}
          className="qv-btn-secondary rounded-xl px-4 py-2 text-sm font-medium"
        >
          Discard
        </button>
      </div>
    </section>
  );
}
