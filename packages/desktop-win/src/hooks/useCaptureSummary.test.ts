import { act, renderHook } from '@testing-library/react';
import { describe, expect, it } from 'vitest';
import { useCaptureSummary } from './useCaptureSummary';

describe('useCaptureSummary', () => {
  it('records what the capture flow reports, and forgets it all on reset', () => {
    const { result } = renderHook(() => useCaptureSummary());
    const { callbacks } = result.current;

    act(() => {
      callbacks.onIntegrationChange({ id: 'i-1', name: 'Asana', icon: '/icons/asana.svg' });
      callbacks.onProjectChange('p-9', 'Launch');
      callbacks.onProcessingChange(true);
      callbacks.onPendingReviewChange(true);
      callbacks.onTaskSuccess();
    });
    expect(result.current.summary).toEqual({
      selectedIntegration: { id: 'i-1', name: 'Asana', icon: '/icons/asana.svg' },
      selectedProject: 'p-9',
      selectedProjectName: 'Launch',
      taskSuccess: true,
      isProcessing: true,
      pendingReview: true,
    });

    act(() => callbacks.onProjectChange('p-10'));
    expect(result.current.summary.selectedProjectName).toBeNull();

    act(() => result.current.resetSummary());
    expect(result.current.summary).toEqual({
      selectedIntegration: null,
      selectedProject: null,
      selectedProjectName: null,
      taskSuccess: false,
      isProcessing: false,
      pendingReview: false,
    });
    // The flow's selection logic re-runs when these change, so they never do.
    expect(result.current.callbacks).toBe(callbacks);
  });
});
