/**
 * The shell's capture flow and live levels, for the views that draw them (the capture view, the
 * compact HUD): the store comes from here, not through the view router's props.
 */
import { createContext } from 'react';
import type { AudioAnalyzerData } from '../recorder/levelMeter';
import type { CaptureFlowStore } from '../recorder/captureFlowStore';

export const CaptureFlowContext = createContext<CaptureFlowStore | null>(null);

/** Apart from the store: the levels change on every frame, the store's state only with the flow. */
export const CaptureLevelsContext = createContext<AudioAnalyzerData | null>(null);
