import { useCallback, useMemo, useState } from 'react';
import type { SelectedIntegration } from '../types/app';

/** What the capture flow last reported; the compact HUD shows it. */
interface CaptureSummary {
  selectedIntegration: SelectedIntegration | null;
  selectedProject: string | null;
  selectedProjectName: string | null;
  /** A task was created and the HUD has not shown it yet. */
  taskSuccess: boolean;
  isProcessing: boolean;
  pendingReview: boolean;
}

/** The capture flow's reports to the shell; each keeps one identity for the shell's life. */
export interface CaptureCallbacks {
  onIntegrationChange: (integration: SelectedIntegration | null) => void;
  onProjectChange: (projectId: string | null, projectName?: string) => void;
  onProcessingChange: (processing: boolean) => void;
  onPendingReviewChange: (pending: boolean) => void;
  onTaskSuccess: () => void;
}

const EMPTY_SUMMARY: CaptureSummary = {
  selectedIntegration: null,
  selectedProject: null,
  selectedProjectName: null,
  taskSuccess: false,
  isProcessing: false,
  pendingReview: false,
};

export function useCaptureSummary() {
  const [summary, setSummary] = useState<CaptureSummary>(EMPTY_SUMMARY);

  const callbacks = useMemo<CaptureCallbacks>(() => {
    const update = (changes: Partial<CaptureSummary>) => setSummary((current) => ({ ...current, ...changes }));
    return {
      onIntegrationChange: (selectedIntegration) => update({ selectedIntegration }),
      onProjectChange: (selectedProject, projectName) =>
        update({ selectedProject, selectedProjectName: projectName ?? null }),
      onProcessingChange: (isProcessing) => update({ isProcessing }),
      onPendingReviewChange: (pendingReview) => update({ pendingReview }),
      onTaskSuccess: () => update({ taskSuccess: true }),
    };
  }, []);

  const resetSummary = useCallback(() => setSummary(EMPTY_SUMMARY), []);
  /** Only the HUD lowers the flag, once it has shown the created task. */
  const clearTaskSuccess = useCallback(() => setSummary((current) => ({ ...current, taskSuccess: false })), []);

  return { summary, callbacks, resetSummary, clearTaskSuccess };
}
