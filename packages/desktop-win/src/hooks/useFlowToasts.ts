import { useEffect } from 'react';
import type { CaptureFlowStore } from '../recorder/captureFlowStore';
import { useToast } from './useToast';

/** Shows the capture flow's toasts in whichever layout is drawn, for as long as the caller is mounted. */
export function useFlowToasts(flow: CaptureFlowStore) {
  const toast = useToast();
  useEffect(
    () =>
      flow.connect({
        toastSuccess: (message, options) => toast.success(message, options),
        toastInfo: (message) => toast.info(message),
      }),
    [flow, toast],
  );
}
