import type { ReactNode } from 'react';
import { MODAL_FOCUSABLE, useFocusTrap } from '../hooks/useFocusTrap';
import { dragRegion } from './dragRegion';
import { windowSurface } from './windowSurface';

interface DraggableModalProps {
  children: ReactNode;
  /** The window's own controls: they stay at the top of the frame while its content scrolls. */
  controls?: ReactNode;
  /** Escape closes the dialog only when this is given. */
  onClose?: () => void;
  ariaLabel?: string;
}

/** The framed dialog of the frameless window: dragging the frame's background moves the window. */
export function DraggableModal({ children, controls, onClose, ariaLabel = 'Quorvane dialog' }: DraggableModalProps) {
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
        {...windowSurface}
        // The frame is the window's outline, so it never fades: a see-through window surface shows as
        // a dark slab where no compositor blends it. Only what it holds fades in.
        className="qv-shell flex max-h-full w-full flex-col items-center justify-center overflow-hidden rounded-[40px] px-2 py-5 outline-none"
      >
        {controls !== undefined && (
          <div className="flex w-full shrink-0 animate-fade-in justify-start px-4">{controls}</div>
        )}
        {/* Taller content (an error text on a short window) scrolls inside the rounded frame, never past it. */}
        <div className="custom-scrollbar flex min-h-0 w-full animate-fade-in flex-col items-center overflow-y-auto px-4 py-1">
          {children}
        </div>
      </div>
    </div>
  );
}
