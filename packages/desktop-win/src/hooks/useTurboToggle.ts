/**
 * The turbo toggle's behaviour: the new value is shown at once, saved on the backend, and rolled
 * back with an error toast when saving fails. One save runs at a time, so saves cannot land on the
 * backend in another order than the user made them.
 */
import { useCallback, useRef, useState } from 'react';
import { authService } from '../services/authService';
import { currentSession } from '../services/tokenStore';
import { useToast } from './useToast';

const TURBO_SAVE_FAILED = 'Could not save Turbo Mode. Check your connection and try again.';

export function useTurboToggle(turboMode: boolean, onTurboModeChange?: (turboMode: boolean) => void) {
  const toast = useToast();
  const [saving, setSaving] = useState(false);
  const savingRef = useRef(false);

  const toggle = useCallback(async () => {
    if (savingRef.current) return;
    savingRef.current = true;
    setSaving(true);
    const previous = turboMode;
    const next = !previous;
    const session = currentSession();
    onTurboModeChange?.(next);
    try {
      const outcome = await authService.updateTurboMode(next);
      if (currentSession() !== session) return;
      if (outcome.success) {
        toast.info(next ? 'Turbo Mode enabled' : 'Turbo Mode disabled');
        return;
      }
      onTurboModeChange?.(previous);
      toast.error(outcome.error || TURBO_SAVE_FAILED);
    } finally {
      savingRef.current = false;
      setSaving(false);
    }
  }, [turboMode, onTurboModeChange, toast]);

  return { toggle, saving };
}
