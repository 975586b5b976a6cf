/** The HUD states the preview draws, shared by the page and the test. */
import type { MiniHUDProps } from '../../../src/components/MiniHUD';

export type FixedHudState = Omit<
  MiniHUDProps,
  'onStartRecording' | 'onStopRecording' | 'onExpand' | 'onTaskSuccessClick' | 'onClearSuccess'
>;

const READY: FixedHudState = {
  isRecording: false,
  isProcessing: false,
  recordingElapsed: 0,
  audioLevel: 0,
  disabled: false,
  selectedIntegrationIcon: '/logo-transparent.png',
  selectedIntegrationName: 'Asana',
  selectedProjectName: 'Website launch',
  pendingReview: false,
  taskSuccess: false,
};

export const HUD_STATES: Record<string, FixedHudState> = {
  'no-destination': {
    ...READY,
    disabled: true,
    selectedIntegrationIcon: undefined,
    selectedIntegrationName: undefined,
    selectedProjectName: undefined,
  },
  ready: READY,
  'broken-tool-icon': { ...READY, selectedIntegrationIcon: '/integrations/missing.svg' },
  'recording-quiet': { ...READY, isRecording: true, recordingElapsed: 7, audioLevel: 0 },
  'recording-loud': { ...READY, isRecording: true, recordingElapsed: 75, audioLevel: 1 },
  processing: { ...READY, isProcessing: true },
  review: { ...READY, pendingReview: true },
  success: { ...READY, taskSuccess: true },
};

/** The cell whose HUD drives the real recorder and its live levels. */
export const LIVE_STATE = 'live-recorder';
