import { listen, type UnlistenFn } from '@quorvane/shell-api';
import { useEffect, useRef } from 'react';
import { describeFailure } from '../services/failureText';

export const GLOBAL_CAPTURE_EVENT = 'quorvane://global-capture';

/**
 * Calls `onCapture` for each press of the capture shortcut. The listener is renewed whenever
 * `renewKey` changes, which is also when a failed registration is tried again.
 */
export function useGlobalCapture(onCapture: () => void, renewKey: unknown): void {
  const handler = useRef(onCapture);
  useEffect(() => {
    handler.current = onCapture;
  });

  useEffect(() => {
    let unlisten: UnlistenFn | undefined;
    let disposed = false;
    listen(GLOBAL_CAPTURE_EVENT, () => handler.current()).then(
      (stop) => {
        if (disposed) stop();
        else unlisten = stop;
      },
      (error: unknown) => console.warn('[global-capture] Could not register listener:', describeFailure(error)),
    );
    return () => {
      disposed = true;
      unlisten?.();
    };
  }, [renewKey]);
}
