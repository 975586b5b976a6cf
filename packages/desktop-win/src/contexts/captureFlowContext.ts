/**
 * The shell's capture flow and live levels, for the views that draw them (the capture view, the
 * compact HUD): the store comes from here, not through the view router's props.
 */
import { createContext } from 'react';
import type { LiveLevels } from '../hooks/useAudioAnalyzer';
import type { CaptureFlowStore } from '../recorder/captureFlowStore';

export const CaptureFlowContext = createContext<CaptureFlowStore | null>(null);

/** Apart from the store: a source whose levels change on every frame, read where they are drawn. */
export const CaptureLevelsContext = createContext<LiveLevels | null>(null);
