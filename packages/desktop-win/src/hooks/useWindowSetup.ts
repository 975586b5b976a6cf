import { useEffect } from 'react';
import { describeFailure } from '../services/failureText';
import { prepareSignedInWindow } from '../services/windowControl';

/**
 * Shapes the window for the signed-in layout once per session: whenever `needed` holds, it runs and
 * then calls `onDone`. A failure is logged and tried again at the next change of `needed` or `trigger`.
 */
export function useWindowSetup(needed: boolean, trigger: unknown, onDone: () => void): void {
  useEffect(() => {
    if (!needed) return;
    let cancelled = false;
    prepareSignedInWindow().then(
      () => {
        if (!cancelled) onDone();
      },
      (error: unknown) => console.error('Failed to resize window:', describeFailure(error)),
    );
    return () => {
      cancelled = true;
    };
  }, [needed, trigger, onDone]);
}
