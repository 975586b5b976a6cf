import { invoke } from '@quorvane/shell-api';
import { useCallback, useState } from 'react';
import { describeFailure } from '../services/failureText';
import type { AppMode } from '../types/app';

/**
 * The window layout. The layout changes only after the shell has switched the window; a failed
 * switch is logged with `warning` and leaves the layout as it was.
 */
export function useAppMode() {
  const [appMode, setAppMode] = useState<AppMode>('full');

  const switchToFullApp = useCallback(async (warning: string) => {
    try {
      await invoke('switch_to_full_app');
      setAppMode('full');
    } catch (error) {
      console.warn(warning, describeFailure(error));
    }
  }, []);

  return { appMode, switchToFullApp };
}
