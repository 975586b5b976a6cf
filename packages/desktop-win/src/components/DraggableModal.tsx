import type { ReactNode } from 'react';
import { MODAL_FOCUSABLE, useFocusTrap } from '../hooks/useFocusTrap';
import { dragRegion } from './dragRegion';

interface DraggableModalProps {
  children: ReactNode;
  /** Escape closes the dialog only when this is given. */
  onClose?: () => void;
  ariaLabel?: string;
}

/** The framed dialog of the frameless window: dragging the frame's background moves the window. */
export function DraggableModal({ children, onClose, ariaLabel = 'Quorvane dialog' }: DraggableModalProps) {
  const { ref, onKeyDown } = useFocusTrap<HTMLDivElement>({
    active: true,
    selector: MODAL_FOCUSABLE,
    onEscape: onClose,
  });

  return (
    <div className="flex h-full w-full items-center justify-center p-8">
      <div
        ref={ref}
        role="dialog"
        aria-modal="true"
        aria-label={ariaLabel}
        tabIndex={-1}
        onKeyDown={onKeyDown}
        {...dragRegion}
        className="qv-shell flex w-full animate-fade-in flex-col items-center justify-center overflow-hidden rounded-[40px] outline-none"
      >
        <div className="flex w-full flex-col items-center p-6">{children}</div>
      </div>
    </div>
  );
}
