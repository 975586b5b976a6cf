import { useCallback, useEffect, useMemo, useRef, useState, type ReactNode } from 'react';
import { ToastStack } from '../components/ToastStack';
import { ToastContext, type ToastApi, type ToastItem, type ToastKind, type ToastOptions } from './toast';

const MAX_VISIBLE = 4;
const DEFAULT_DURATION_MS = 3800;
const ACTION_DURATION_MS = 8000;

function newToastId(): string {
  return `toast-${Date.now()}-${Math.random().toString(36).slice(2, 8)}`;
}

export function ToastProvider({ children }: { children: ReactNode }) {
  const [toasts, setToasts] = useState<ToastItem[]>([]);
  const timers = useRef(new Map<string, ReturnType<typeof setTimeout>>());

  useEffect(() => {
    const pending = timers.current;
    return () => {
      pending.forEach(clearTimeout);
      pending.clear();
    };
  }, []);

  const dismiss = useCallback((id: string) => {
    const timer = timers.current.get(id);
    if (timer !== undefined) {
      clearTimeout(timer);
      timers.current.delete(id);
    }
    setToasts((current) => (current.some((t) => t.id === id) ? current.filter((t) => t.id !== id) : current));
  }, []);

  const showToast = useCallback(
    (message: string, kind: ToastKind = 'info', options: ToastOptions = {}) => {
      const id = newToastId();
      const toast: ToastItem = options.action ? { id, message, kind, action: options.action } : { id, message, kind };
      // The newest three stay; anything older leaves at once.
      setToasts((current) => [...current.slice(-(MAX_VISIBLE - 1)), toast]);
      const duration = options.durationMs ?? (options.action ? ACTION_DURATION_MS : DEFAULT_DURATION_MS);
      if (duration > 0) {
        timers.current.set(
          id,
          setTimeout(() => dismiss(id), duration),
        );
      }
      return id;
    },
    [dismiss],
  );

  const api = useMemo<ToastApi>(
    () => ({
      showToast,
      success: (message, options) => showToast(message, 'success', options),
      error: (message, options) => showToast(message, 'error', options),
      info: (message, options) => showToast(message, 'info', options),
      dismiss,
    }),
    [showToast, dismiss],
  );

  return (
    <ToastContext.Provider value={api}>
      {children}
      <ToastStack toasts={toasts} onDismiss={dismiss} />
    </ToastContext.Provider>
  );
}
