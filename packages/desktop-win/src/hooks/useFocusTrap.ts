import { useCallback, useEffect, useRef, type KeyboardEvent } from 'react';

const FOCUSABLE = [
  'a[href]',
  'button:not([disabled])',
  'input:not([disabled]):not([type="hidden"])',
  'select:not([disabled])',
  'textarea:not([disabled])',
  '[tabindex]:not([tabindex="-1"])',
].join(', ');

/** What the confirmation dialog can focus. */
export const DIALOG_FOCUSABLE = FOCUSABLE;
/** The framed modal also counts image-map areas. */
export const MODAL_FOCUSABLE = `${FOCUSABLE}, area[href]`;

export function focusableIn(root: HTMLElement, selector: string): HTMLElement[] {
  return Array.from(root.querySelectorAll<HTMLElement>(selector)).filter(
    (el) => !el.hasAttribute('disabled') && el.getAttribute('tabindex') !== '-1',
  );
}

/** Where focus goes on opening: the first focusable element inside, or the dialog element itself. */
export type InitialFocus = 'first' | 'dialog';

interface FocusTrapOptions {
  /** Trap while true: focus moves in when it turns true and returns when it turns false or unmounts. */
  active: boolean;
  selector: string;
  /** Escape is left alone when absent. */
  onEscape?: () => void;
  /** 'first' unless given. */
  initialFocus?: InitialFocus;
}

/**
 * Keeps keyboard focus inside a dialog. Attach `ref` and `onKeyDown` to the dialog element, which
 * should carry tabIndex={-1} so it can hold focus when nothing inside can.
 */
export function useFocusTrap<T extends HTMLElement>({
  active,
  selector,
  onEscape,
  initialFocus = 'first',
}: FocusTrapOptions) {
  const ref = useRef<T>(null);
  const onEscapeRef = useRef(onEscape);
  useEffect(() => {
    onEscapeRef.current = onEscape;
  });

  useEffect(() => {
    const root = ref.current;
    if (!active || !root) return;
    const previous = document.activeElement;
    // A dialog opened inside this one in the same render has already taken focus: leave it there.
    const heldByOtherDialog =
      previous instanceof Element && !root.contains(previous) && previous.closest('[aria-modal="true"]') !== null;
    if (!heldByOtherDialog) {
      const target = initialFocus === 'dialog' ? root : (focusableIn(root, selector)[0] ?? root);
      target.focus();
    }
    return () => {
      if (previous instanceof HTMLElement && previous.isConnected) previous.focus();
    };
  }, [active, selector, initialFocus]);

  const onKeyDown = useCallback(
    (event: KeyboardEvent<T>) => {
      const root = ref.current;
      if (!root) return;
      if (event.key === 'Escape') {
        const escape = onEscapeRef.current;
        if (!escape) return;
        event.stopPropagation();
        escape();
        return;
      }
      if (event.key !== 'Tab') return;
      const items = focusableIn(root, selector);
      const first = items[0];
      const last = items[items.length - 1];
      if (!first || !last) {
        event.preventDefault();
        return;
      }
      const current = document.activeElement;
      const inside = current instanceof HTMLElement && current !== root && root.contains(current);
      if (event.shiftKey && (current === first || !inside)) {
        event.preventDefault();
        last.focus();
      } else if (!event.shiftKey && current === last) {
        event.preventDefault();
        first.focus();
      }
    },
    [selector],
  );

  return { ref, onKeyDown };
}
