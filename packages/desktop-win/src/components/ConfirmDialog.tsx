import { useEffect, useRef, type ReactNode } from 'react';
import { DialogFrame } from './DialogFrame';

export interface ConfirmDialogProps {
  open: boolean;
  title: string;
  message: ReactNode;
  confirmLabel: string;
  cancelLabel?: string;
  danger?: boolean;
  busy?: boolean;
  onConfirm: () => void;
  onCancel: () => void;
}

const BUTTON = 'rounded-xl px-4 py-2 text-sm font-medium disabled:cursor-not-allowed disabled:opacity-60';
const DANGER_BUTTON =
  'border border-red-500/30 bg-red-500/15 font-semibold text-red-300 transition-colors enabled:hover:bg-red-500/25';

export function ConfirmDialog({
  open,
  title,
  message,
  confirmLabel,
  cancelLabel = 'Cancel',
  danger = false,
  busy = false,
  onConfirm,
  onCancel,
}: ConfirmDialogProps) {
  const panel = useRef<HTMLDivElement>(null);

  // Disabling the focused button while busy would drop focus to the page, where Escape no longer
  // reaches the dialog; keep it on the dialog instead.
  useEffect(() => {
    const root = panel.current;
    if (!open || !busy || !root) return;
    const current = document.activeElement;
    if (!(current instanceof HTMLElement) || !root.contains(current) || current.hasAttribute('disabled')) {
      root.focus();
    }
  }, [open, busy]);

  return (
    <DialogFrame
      open={open}
      labelledBy="desktop-confirm-title"
      describedBy="desktop-confirm-message"
      onEscape={onCancel}
      onBackdropClick={onCancel}
      backdropClassName="z-50 animate-fade-in bg-black/72"
      panelClassName="qv-panel-elevated max-w-sm rounded-2xl p-6 text-center"
      panelRef={panel}
    >
      <h2 id="desktop-confirm-title" className="m-0 text-xl font-bold text-white">
        {title}
      </h2>
      <div id="desktop-confirm-message" className="mt-2 text-sm leading-6 text-indigo-200">
        {message}
      </div>
      <div className="mt-6 flex justify-center gap-3">
        <button type="button" className={`qv-btn-secondary ${BUTTON}`} disabled={busy} onClick={onCancel}>
          {cancelLabel}
        </button>
        <button
          type="button"
          className={`${danger ? DANGER_BUTTON : 'qv-btn-primary'} ${BUTTON}`}
          disabled={busy}
          onClick={onConfirm}
        >
          {busy ? 'Working...' : confirmLabel}
        </button>
      </div>
    </DialogFrame>
  );
}
