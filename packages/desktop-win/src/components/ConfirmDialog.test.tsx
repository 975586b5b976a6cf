import '@testing-library/jest-dom/vitest';
import { cleanup, fireEvent, render, screen } from '@testing-library/react';
import userEvent from '@testing-library/user-event';
import { useState } from 'react';
import { afterEach, describe, expect, it, vi } from 'vitest';
import { ConfirmDialog, type ConfirmDialogProps } from './ConfirmDialog';

afterEach(cleanup);

function renderDialog(props: Partial<ConfirmDialogProps> = {}) {
  const onConfirm = vi.fn();
  const onCancel = vi.fn();
  const view = render(
    <ConfirmDialog
      open
      title="Disconnect Asana?"
      message="Tasks will no longer be sent there."
      confirmLabel="Disconnect"
      onConfirm={onConfirm}
      onCancel={onCancel}
      {...props}
    />,
  );
  return { ...view, onConfirm, onCancel };
}

/** A page with a trigger that opens the dialog, as screens use it. */
function Harness({ busy = false }: { busy?: boolean }) {
  const [open, setOpen] = useState(false);
  return (
    <>
      <button type="button" onClick={() => setOpen(true)}>
        Open
      </button>
      <ConfirmDialog
        open={open}
        busy={busy}
        title="Sign out?"
        message="You can sign in again at any time."
        confirmLabel="Sign out"
        onConfirm={() => setOpen(false)}
        onCancel={() => setOpen(false)}
      />
    </>
  );
}

describe('ConfirmDialog', () => {
  it('draws nothing while closed', () => {
    renderDialog({ open: false });
    expect(screen.queryByRole('dialog')).not.toBeInTheDocument();
  });

  it('is a modal dialog named by its title, outside any drag region', () => {
    renderDialog();
    const dialog = screen.getByRole('dialog', { name: 'Disconnect Asana?' });
    expect(dialog).toHaveAttribute('aria-modal', 'true');
    expect(screen.getByText('Disconnect Asana?')).toHaveAttribute('id', 'desktop-confirm-title');
    expect(dialog).toHaveAccessibleDescription('Tasks will no longer be sent there.');
    expect(dialog.closest('[data-no-drag]')).not.toBeNull();
  });

  it('labels the buttons, with "Cancel" by default', () => {
    const { onConfirm, onCancel } = renderDialog();
    fireEvent.click(screen.getByRole('button', { name: 'Disconnect' }));
    fireEvent.click(screen.getByRole('button', { name: 'Cancel' }));
    expect(onConfirm).toHaveBeenCalledTimes(1);
    expect(onCancel).toHaveBeenCalledTimes(1);
  });

  it.each([
    [false, 'qv-btn-primary'],
    [true, 'text-red-300'],
  ])('styles the confirm button for danger=%s', (danger, expected) => {
    renderDialog({ danger, cancelLabel: 'Keep' });
    expect(screen.getByRole('button', { name: 'Disconnect' })).toHaveClass(expected);
    expect(screen.getByRole('button', { name: 'Keep' })).toHaveClass('qv-btn-secondary');
  });

  it('cancels on a backdrop click but not on a click inside the panel', () => {
    const { onCancel } = renderDialog();
    fireEvent.click(screen.getByText('Tasks will no longer be sent there.'));
    expect(onCancel).not.toHaveBeenCalled();

    const backdrop = screen.getByRole('dialog').parentElement!;
    fireEvent.click(backdrop);
    expect(onCancel).toHaveBeenCalledTimes(1);
  });

  it('moves focus in, wraps Tab and Shift+Tab, and cancels on Escape without letting it out', async () => {
    const user = userEvent.setup();
    const outer = vi.fn();
    const onCancel = vi.fn();
    render(
      <div onKeyDown={outer}>
        <ConfirmDialog open title="T" message="M" confirmLabel="OK" onConfirm={vi.fn()} onCancel={onCancel} />
      </div>,
    );
    const cancel = screen.getByRole('button', { name: 'Cancel' });
    const confirm = screen.getByRole('button', { name: 'OK' });
    expect(cancel).toHaveFocus();

    await user.tab();
    expect(confirm).toHaveFocus();
    await user.tab();
    expect(cancel).toHaveFocus();
    await user.tab({ shift: true });
    expect(confirm).toHaveFocus();

    await user.keyboard('{Escape}');
    expect(onCancel).toHaveBeenCalledTimes(1);
    expect(outer).not.toHaveBeenCalledWith(expect.objectContaining({ key: 'Escape' }));
  });

  it('Shift+Tab from the dialog itself goes to the last control', async () => {
    const user = userEvent.setup();
    renderDialog();
    screen.getByRole('dialog').focus();
    await user.tab({ shift: true });
    expect(screen.getByRole('button', { name: 'Disconnect' })).toHaveFocus();
  });

  it('returns focus to the control that opened it', async () => {
    const user = userEvent.setup();
    render(<Harness />);
    const trigger = screen.getByRole('button', { name: 'Open' });

    await user.click(trigger);
    expect(screen.getByRole('button', { name: 'Cancel' })).toHaveFocus();
    await user.keyboard('{Escape}');

    expect(screen.queryByRole('dialog')).not.toBeInTheDocument();
    expect(trigger).toHaveFocus();
  });

  it('while busy disables both buttons, reads "Working..." and still cancels on Escape and backdrop', async () => {
    const user = userEvent.setup();
    const { onCancel, onConfirm, rerender } = renderDialog();
    expect(screen.getByRole('button', { name: 'Cancel' })).toHaveFocus();

    rerender(
      <ConfirmDialog
        open
        busy
        title="Disconnect Asana?"
        message="M"
        confirmLabel="Disconnect"
        onConfirm={onConfirm}
        onCancel={onCancel}
      />,
    );
    const cancel = screen.getByRole('button', { name: 'Cancel' });
    const confirm = screen.getByRole('button', { name: 'Working...' });
    expect(cancel).toBeDisabled();
    expect(confirm).toBeDisabled();
    expect(screen.queryByText('Disconnect', { selector: 'button' })).not.toBeInTheDocument();
    // Focus stays in the dialog although its buttons are disabled.
    expect(screen.getByRole('dialog')).toHaveFocus();

    await user.keyboard('{Escape}');
    fireEvent.click(screen.getByRole('dialog').parentElement!);
    expect(onCancel).toHaveBeenCalledTimes(2);
    expect(onConfirm).not.toHaveBeenCalled();
  });

  it('keeps Tab on the dialog when nothing inside can take focus', async () => {
    const user = userEvent.setup();
    renderDialog({ busy: true });
    const dialog = screen.getByRole('dialog');
    expect(dialog).toHaveFocus();
    await user.tab();
    expect(dialog).toHaveFocus();
  });
});
