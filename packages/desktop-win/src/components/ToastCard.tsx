import { CircleCheck, CircleX, Info, X, type LucideIcon } from 'lucide-react';
import type { ToastItem, ToastKind } from '../contexts/toast';
import { windowSurface } from './windowSurface';

const KIND_STYLE: Record<ToastKind, { icon: LucideIcon; className: string }> = {
  success: { icon: CircleCheck, className: 'text-[#dcfff0]' },
  error: { icon: CircleX, className: 'border-red-500/30 text-red-200' },
  info: { icon: Info, className: 'border-indigo-500/30 text-indigo-200' },
};

interface ToastCardProps {
  toast: ToastItem;
  onDismiss: (id: string) => void;
}

export function ToastCard({ toast, onDismiss }: ToastCardProps) {
  const { icon: Icon, className } = KIND_STYLE[toast.kind];
  return (
    <div
      // Errors interrupt; everything else waits its turn. Each toast is read as a whole.
      role={toast.kind === 'error' ? 'alert' : 'status'}
      aria-atomic="true"
      {...windowSurface}
      className={`qv-panel-elevated pointer-events-auto flex animate-fade-in items-center gap-3 rounded-xl border px-4 py-3 text-sm font-semibold shadow-lg ${className}`}
    >
      <Icon size={18} aria-hidden="true" className="shrink-0" />
      <p className="m-0 min-w-0 flex-1 break-words">{toast.message}</p>
      {toast.action && (
        <a
          href={toast.action.href}
          target="_blank"
          rel="noopener noreferrer"
          onClick={() => onDismiss(toast.id)}
          className="shrink-0 rounded-md px-1 text-indigo-200 underline-offset-2 hover:text-white hover:underline focus-visible:outline-2 focus-visible:outline-indigo-400"
        >
          {toast.action.label} ↗
        </a>
      )}
      <button
        type="button"
        aria-label="Dismiss notification"
        onClick={() => onDismiss(toast.id)}
        className="shrink-0 rounded-md p-1 text-current opacity-70 transition-opacity hover:opacity-100 focus-visible:opacity-100 focus-visible:outline-2 focus-visible:outline-indigo-400"
      >
        <X size={14} aria-hidden="true" />
      </button>
    </div>
  );
}
