/**
 * The part of the capture flow that the review and the send plug into: it holds the parse, the
 * phase and the error as the flow does, and mounts the review dialog driven by `useTaskSend`. For
 * tests of the hand-off without a recording.
 */
import { useCallback, useRef, useState } from 'react';
import { useTaskSend, type SendPhase } from '../../../hooks/useTaskSend';
import type { ParsedTask, SendResult } from '../../../services/taskCreate';
import { PlimReviewModal, type SavedProject } from '../PlimReviewModal';

export interface ReviewFlowDoubleProps {
  initialParse: ParsedTask | null;
  turboMode?: boolean;
  integrationName?: string | null;
  selectedProject?: string | null;
  savedProjects?: SavedProject[];
  transcript?: string | null;
  onTaskSuccess?: () => void;
  /** Exposes the flow's parse setter, as a new transcription would replace it. */
  exposeSetParse?: (set: (parse: ParsedTask | null) => void) => void;
}

export function ReviewFlowDouble({
  initialParse,
  turboMode = false,
  integrationName = 'Jira',
  selectedProject = 'OPS',
  savedProjects = [{ id: 'OPS', name: 'Operations' }],
  transcript = null,
  onTaskSuccess,
  exposeSetParse,
}: ReviewFlowDoubleProps) {
  const [parsedTask, setParsedTask] = useState<ParsedTask | null>(initialParse);
  const [loading, setLoading] = useState<SendPhase>('idle');
  const [error, setError] = useState<string | null>(null);
  const [project, setProject] = useState(selectedProject);
  const [projectName, setProjectName] = useState<string | null>(null);
  const phase = useRef<SendPhase>('idle');
  exposeSetParse?.(setParsedTask);

  const beginSend = useCallback(() => {
    if (!parsedTask || phase.current !== 'idle') return false;
    phase.current = 'send';
    setLoading('send');
    setError(null);
    return true;
  }, [parsedTask]);

  const endSend = useCallback(
    (result: SendResult) => {
      phase.current = 'idle';
      setLoading('idle');
      if (result.outcome === 'created') {
        setParsedTask(null);
        onTaskSuccess?.();
      } else {
        setError(result.error);
      }
    },
    [onTaskSuccess],
  );

  const integration = integrationName ? { id: 'int-1', name: integrationName } : undefined;
  const { handleSend, reviewOpen } = useTaskSend({
    parsedTask,
    turboMode,
    loading,
    integration,
    selectedProject: project,
    beginSend,
    endSend,
  });

  return (
    <>
      <p data-testid="phase">{loading}</p>
      {error && parsedTask === null && <p role="alert">{error}</p>}
      <PlimReviewModal
        open={reviewOpen}
        parsedTask={parsedTask ?? {}}
        transcript={transcript}
        integrationId={integration?.id ?? ''}
        integrationName={integration?.name ?? 'Integration'}
        selectedProject={project}
        selectedProjectName={projectName}
        savedProjects={savedProjects}
        onProjectChange={(id, name) => {
          setProject(id);
          setProjectName(name || null);
        }}
        isSending={loading === 'send'}
        error={error}
        onFieldChange={(field, value) =>
          setParsedTask((current) => (current ? { ...current, [field]: value } : current))
        }
        onSend={() => void handleSend()}
        onDiscard={() => {
          setParsedTask(null);
          setError(null);
        }}
      />
    </>
  );
}
