import type { ToastItem } from '../contexts/toast';
import { noDrag } from './dragRegion';
import { ToastCard } from './ToastCard';

interface ToastStackProps {
  toasts: ToastItem[];
  onDismiss: (id: string) => void;
}

/** Top-centre column of toasts, newest at the bottom, above every dialog. */
export function ToastStack({ toasts, onDismiss }: ToastStackProps) {
  return (
    <section
      aria-label="Notifications"
      {...noDrag}
      className="pointer-events-none fixed top-6 left-1/2 z-[60] flex w-[min(92vw,420px)] -translate-x-1/2 flex-col gap-2"
    >
      {toasts.map((toast) => (
        <ToastCard key={toast.id} toast={toast} onDismiss={onDismiss} />
      ))}
    </section>
  );
}
