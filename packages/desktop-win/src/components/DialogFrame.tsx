import { type MouseEvent, type ReactNode, type Ref } from 'react';
import { createPortal } from 'react-dom';
import { DIALOG_FOCUSABLE, useFocusTrap, type InitialFocus } from '../hooks/useFocusTrap';
import { noDrag } from './dragRegion';

export interface DialogFrameProps {
  /** Nothing is drawn while false. */
  open: boolean;
  role?: 'dialog' | 'alertdialog';
  /** Element ids of the dialog's title and, optionally, its message. */
  labelledBy: string;
  describedBy?: string;
  /** Escape is left alone when absent. */
  onEscape?: () => void;
  /** A click on the backdrop; the panel then swallows its own clicks. Without it the backdrop ignores clicks. */
  onBackdropClick?: () => void;
  initialFocus?: InitialFocus;
  /** Layer, tint and animation of the backdrop. */
  backdropClassName: string;
  /** Look and size of the panel. */
  panelClassName: string;
  /** The panel element, for a dialog that manages focus further. */
  panelRef?: Ref<HTMLDivElement>;
  children: ReactNode;
}

const swallow = (event: MouseEvent) => event.stopPropagation();

/** Points `target` at the panel element, whichever kind of ref the caller passed. */
function setRef<T>(target: Ref<T> | undefined, node: T | null) {
  if (typeof target === 'function') target(node);
  else if (target) target.current = node;
}

/**
 * The modal frame the window's dialogs share: a backdrop over the whole window, outside any drag
 * region, with a centred panel that traps the focus and returns it when the dialog closes. Portalled,
 * so no transformed ancestor can clip the backdrop and no drag region contains it.
 */
export function DialogFrame({
  open,
  role = 'dialog',
  labelledBy,
  describedBy,
  onEscape,
  onBackdropClick,
  initialFocus,
  backdropClassName,
  panelClassName,
  panelRef,
  children,
}: DialogFrameProps) {
  const { ref, onKeyDown } = useFocusTrap<HTMLDivElement>({
    active: open,
    selector: DIALOG_FOCUSABLE,
    onEscape,
    initialFocus,
  });

  if (!open) return null;

  const setPanel = (node: HTMLDivElement | null) => {
    ref.current = node;
    setRef(panelRef, node);
  };

  return createPortal(
    <div
      {...noDrag}
      className={`fixed inset-0 flex items-center justify-center p-4 ${backdropClassName}`}
      onClick={onBackdropClick}
    >
      <div
        ref={setPanel}
        role={role}
        aria-modal="true"
        aria-labelledby={labelledBy}
        aria-describedby={describedBy}
        tabIndex={-1}
        onKeyDown={onKeyDown}
        onClick={onBackdropClick && swallow}
        className={`w-full outline-none ${panelClassName}`}
      >
        {children}
      </div>
    </div>,
    document.body,
  );
}
