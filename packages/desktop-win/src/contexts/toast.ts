import { createContext } from 'react';

export type ToastKind = 'success' | 'error' | 'info';

/** A link shown beside the message; it opens in the system browser. */
interface ToastAction {
  label: string;
  href: string;
}

export interface ToastItem {
  id: string;
  message: string;
  kind: ToastKind;
  action?: ToastAction;
}

export interface ToastOptions {
  /** How long the toast stays; 0 or less keeps it until dismissed. */
  durationMs?: number;
  action?: ToastAction;
}

export interface ToastApi {
  showToast(message: string, kind?: ToastKind, options?: ToastOptions): string;
  success(message: string, options?: ToastOptions): string;
  error(message: string, options?: ToastOptions): string;
  info(message: string, options?: ToastOptions): string;
  dismiss(id: string): void;
}

export const ToastContext = createContext<ToastApi | null>(null);
