import {
  useCallback,
  useEffect,
  useState,
  type MouseEvent,
  type ReactNode,
  type Ref,
  type SyntheticEvent,
} from 'react';
import { createPortal } from 'react-dom';
import { DIALOG_FOCUSABLE, useFocusTrap, type InitialFocus } from '../hooks/useFocusTrap';
import { noDrag } from './dragRegion';

interface DialogFrameProps {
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

/**
 * How long a closed dialog still takes the clicks meant for it: the second click of a double click
 * on a button that closes it (Create, Cancel) comes up to a double-click interval later and must not
 * land on whatever the dialog covered.
 */
const CLOSE_GUARD_MS = 500;

const absorb = (event: SyntheticEvent) => {
  event.preventDefault();
  event.stopPropagation();
};

/** A transparent layer over the window for a moment after a dialog closed. */
function CloseGuard({ onDone }: { onDone: () => void }) {
  useEffect(() => {
    const timer = setTimeout(onDone, CLOSE_GUARD_MS);
    return () => clearTimeout(timer);
  }, [onDone]);
  return createPortal(
    <div
      {...noDrag}
      aria-hidden="true"
      data-dialog-close-guard=""
      className="fixed inset-0 z-[60]"
      onPointerDown={absorb}
      onMouseDown={absorb}
      onClick={absorb}
      onDoubleClick={absorb}
    />,
    document.body,
  );
}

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

  // Closing leaves the guard for a moment; a dialog that opens again takes over at once.
  const [guarding, setGuarding] = useState(false);
  const [wasOpen, setWasOpen] = useState(open);
  if (open !== wasOpen) {
    setWasOpen(open);
    setGuarding(!open);
  }
  const endGuard = useCallback(() => setGuarding(false), []);

  if (!open) return guarding ? <CloseGuard onDone={endGuard} /> : null;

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
