import '@testing-library/jest-dom/vitest';
import { cleanup, render, screen } from '@testing-library/react';
import userEvent from '@testing-library/user-event';
import { useState } from 'react';
import { afterEach, describe, expect, it, vi } from 'vitest';
import { ConfirmDialog } from './ConfirmDialog';
import { DraggableModal } from './DraggableModal';

afterEach(cleanup);

describe('DraggableModal', () => {
  it('is a modal dialog named "Quorvane dialog" by default whose frame is a drag region', () => {
    render(<DraggableModal>content</DraggableModal>);
    const dialog = screen.getByRole('dialog', { name: 'Quorvane dialog' });
    expect(dialog).toHaveAttribute('aria-modal', 'true');
    expect(dialog).toHaveAttribute('data-drag-region');
    expect(dialog).toHaveClass('qv-shell');
  });

  it('keeps the window controls above the content that scrolls, so they never scroll away', () => {
    render(
      <DraggableModal controls={<button type="button">Close</button>}>
        <p>Tall content</p>
      </DraggableModal>,
    );
    const scroller = screen.getByText('Tall content').parentElement!;
    expect(scroller).toHaveClass('overflow-y-auto');
    expect(scroller).not.toContainElement(screen.getByRole('button', { name: 'Close' }));
    expect(screen.getByRole('dialog')).toContainElement(screen.getByRole('button', { name: 'Close' }));
  });

  it('takes the given name', () => {
    render(<DraggableModal ariaLabel="Update available">content</DraggableModal>);
    expect(screen.getByRole('dialog', { name: 'Update available' })).toBeInTheDocument();
  });

  it('focuses the first control and wraps Tab over the enabled ones', async () => {
    const user = userEvent.setup();
    render(
      <DraggableModal>
        <input aria-label="Email" />
        <button type="button" tabIndex={-1}>
          Skipped
        </button>
        <a href="https://example.com/">Help</a>
        <button type="button" disabled>
          Disabled
        </button>
      </DraggableModal>,
    );
    const email = screen.getByRole('textbox', { name: 'Email' });
    const help = screen.getByRole('link', { name: 'Help' });
    expect(email).toHaveFocus();

    await user.tab({ shift: true });
    expect(help).toHaveFocus();
    await user.tab();
    expect(email).toHaveFocus();
  });

  it('focuses itself when it holds no control', () => {
    render(<DraggableModal>just text</DraggableModal>);
    expect(screen.getByRole('dialog')).toHaveFocus();
  });

  it.each([
    ['calls onClose', true],
    ['does nothing without onClose', false],
  ])('on Escape %s', async (_name, withClose) => {
    const user = userEvent.setup();
    const onClose = vi.fn();
    const outer = vi.fn();
    render(
      <div onKeyDown={(event) => outer(event.key)}>
        <DraggableModal onClose={withClose ? onClose : undefined}>
          <button type="button">Inside</button>
        </DraggableModal>
      </div>,
    );
    await user.keyboard('{Escape}');
    expect(onClose).toHaveBeenCalledTimes(withClose ? 1 : 0);
    expect(outer).toHaveBeenCalledTimes(withClose ? 0 : 1);
  });

  it('returns focus to the opener when it unmounts', async () => {
    const user = userEvent.setup();
    function Harness() {
      const [open, setOpen] = useState(false);
      return (
        <>
          <button type="button" onClick={() => setOpen(true)}>
            Open
          </button>
          {open && (
            <DraggableModal onClose={() => setOpen(false)}>
              <button type="button">Inside</button>
            </DraggableModal>
          )}
        </>
      );
    }
    render(<Harness />);
    const trigger = screen.getByRole('button', { name: 'Open' });
    await user.click(trigger);
    expect(screen.getByRole('button', { name: 'Inside' })).toHaveFocus();
    await user.keyboard('{Escape}');
    expect(trigger).toHaveFocus();
  });

  it('leaves focus with a confirmation opened inside it in the same render', () => {
    render(
      <DraggableModal>
        <button type="button">Frame control</button>
        <ConfirmDialog open title="Sure?" message="M" confirmLabel="Yes" onConfirm={vi.fn()} onCancel={vi.fn()} />
      </DraggableModal>,
    );
    expect(screen.getByRole('button', { name: 'Cancel' })).toHaveFocus();
  });
});
