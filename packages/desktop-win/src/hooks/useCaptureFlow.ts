import { useContext, useRef, useSyncExternalStore } from 'react';
import { CaptureFlowContext, CaptureLevelsContext } from '../contexts/captureFlowContext';
import type { CaptureFlowState } from '../recorder/captureFlow';
import type { CaptureFlowStore } from '../recorder/captureFlowStore';
import type { LiveLevels } from './useAudioAnalyzer';

export function useCaptureStore(): CaptureFlowStore {
  const store = useContext(CaptureFlowContext);
  if (!store) throw new Error('useCaptureStore must be used within the capture flow provider');
  return store;
}

export function useCaptureLevels(): LiveLevels {
  const levels = useContext(CaptureLevelsContext);
  if (!levels) throw new Error('useCaptureLevels must be used within the capture flow provider');
  return levels;
}

/** The overall live level as state: for a view that draws it with markup, drawn again on each change. */
export function useCaptureAudioLevel(): number {
  const levels = useCaptureLevels();
  return useSyncExternalStore(levels.subscribe, () => levels.read().audioLevel);
}

function shallowEqual(a: unknown, b: unknown): boolean {
  if (Object.is(a, b)) return true;
  if (typeof a !== 'object' || typeof b !== 'object' || a === null || b === null) return false;
  const keys = Object.keys(a);
  if (keys.length !== Object.keys(b).length) return false;
  return keys.every((key) => Object.is((a as Record<string, unknown>)[key], (b as Record<string, unknown>)[key]));
}

/**
 * What `selector` reads of the capture flow's state; the component draws again only when that
 * changes (compared field by field, so a selector may answer a fresh object).
 */
export function useCaptureFlow<T>(selector: (state: CaptureFlowState) => T): T {
  const store = useCaptureStore();
  const last = useRef<{ state: CaptureFlowState; selector: (state: CaptureFlowState) => T; value: T } | null>(null);
  const read = () => {
    const state = store.getSnapshot();
    const cached = last.current;
    if (cached?.state === state && cached.selector === selector) return cached.value;
    const value = selector(state);
    const kept = cached && shallowEqual(cached.value, value) ? cached.value : value;
    last.current = { state, selector, value: kept };
    return kept;
  };
  return useSyncExternalStore(store.subscribe, read);
}
