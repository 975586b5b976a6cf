import { invoke } from '@quorvane/shell-api';
import { useCallback, useLayoutEffect, useRef, useState } from 'react';
import { holdWindowSurfaces } from '../components/windowSurface';
import { describeFailure } from '../services/failureText';
import type { AppMode } from '../types/app';

const SWITCH_COMMANDS: Record<AppMode, string> = {
  mini: 'switch_to_mini_hud',
  full: 'switch_to_full_app',
};

/**
 * The window layout. The layout changes only after the shell has reshaped the window; a failed
 * switch is logged with its warning and leaves the layout as it was.
 *
 * At most one switch is with the shell at a time: a request made while one is pending waits for it
 * to settle. A switch to the layout the window already has is not sent, so repeated presses send one
 * switch and a second entry into the HUD never reaches the shell (which would take the HUD's shape
 * for the size to restore).
 *
 * The window's shape is held from the switch's start until the new layout has rendered.
 */
export function useAppMode() {
  const [appMode, setAppMode] = useState<AppMode>('full');
  const settled = useRef<AppMode>('full');
  const pending = useRef<Promise<void> | null>(null);

  const switchTo = useCallback((target: AppMode, warning: string): Promise<void> => {
    const previous = pending.current;

    const run = async () => {
      await previous;
      if (settled.current === target) return;
      holdWindowSurfaces(true);
      try {
        await invoke(SWITCH_COMMANDS[target]);
        settled.current = target;
        setAppMode(target);
      } catch (error) {
        holdWindowSurfaces(false);
        console.warn(warning, describeFailure(error));
      }
    };
    const done = run().finally(() => {
      if (pending.current === done) pending.current = null;
    });
    pending.current = done;
    return done;
  }, []);

  // The new layout is in the document: its surfaces go to the shell.
  useLayoutEffect(() => holdWindowSurfaces(false), [appMode]);

  const switchToMiniHUD = useCallback(() => switchTo('mini', 'Failed to switch to mini HUD:'), [switchTo]);
  const switchToFullApp = useCallback(
    (warning = 'Failed to switch to full app:') => switchTo('full', warning),
    [switchTo],
  );

  return { appMode, switchToMiniHUD, switchToFullApp };
}
