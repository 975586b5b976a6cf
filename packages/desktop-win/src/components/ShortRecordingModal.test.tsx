import '@testing-library/jest-dom/vitest';
import { cleanup, fireEvent, render, screen } from '@testing-library/react';
import userEvent from '@testing-library/user-event';
import { afterEach, describe, expect, it, vi } from 'vitest';
import { ShortRecordingModal } from './ShortRecordingModal';

afterEach(cleanup);

function renderModal(duration: number | null, open = true) {
  const onConfirm = vi.fn();
  const onDiscard = vi.fn();
  const view = render(
    <ShortRecordingModal open={open} duration={duration} onConfirm={onConfirm} onDiscard={onDiscard} />,
  );
  return { ...view, onConfirm, onDiscard };
}

describe('ShortRecordingModal', () => {
  it('shows nothing while closed', () => {
    renderModal(1, false);
    expect(screen.queryByRole('alertdialog')).toBeNull();
    expect(document.body).not.toHaveTextContent('That was a quick tap!');
  });

  it.each([
    [1, 'Your recording was 1.0 seconds. Would you like to discard it or send anyway?'],
    [1.25, 'Your recording was 1.3 seconds. Would you like to discard it or send anyway?'],
    [0, 'Your recording was shorter than a second. Would you like to discard it or send anyway?'],
    [null, 'Your recording was very short. Would you like to discard it or send anyway?'],
  ])('asks about a recording of %s seconds', (duration, sentence) => {
    renderModal(duration);
    const dialog = screen.getByRole('alertdialog', { name: 'That was a quick tap! 🚦' });
    expect(dialog).toHaveAttribute('aria-modal', 'true');
    expect(dialog).toHaveAccessibleDescription(sentence);
  });

  it('offers Discard then Send Anyway, each calling its own callback', async () => {
    const user = userEvent.setup();
    const { onConfirm, onDiscard } = renderModal(1);
    const buttons = screen.getAllByRole('button');
    expect(buttons.map((button) => button.textContent)).toEqual(['Discard', 'Send Anyway']);
    expect(buttons[0]).toHaveClass('qv-btn-secondary');
    expect(buttons[1]).toHaveClass('qv-btn-primary');

    await user.click(buttons[0]!);
    expect(onDiscard).toHaveBeenCalledOnce();
    expect(onConfirm).not.toHaveBeenCalled();
    await user.click(buttons[1]!);
    expect(onConfirm).toHaveBeenCalledOnce();
  });

  it('has no other way out: the dimming layer, Escape and Enter do nothing', async () => {
    const user = userEvent.setup();
    const { onConfirm, onDiscard } = renderModal(1);
    const dialog = screen.getByRole('alertdialog');
    expect(dialog).toHaveFocus(); // neither answer is preselected

    fireEvent.click(dialog.parentElement!);
    await user.keyboard('{Escape}{Enter} ');
    expect(screen.getByRole('alertdialog')).toBeInTheDocument();
    expect(onConfirm).not.toHaveBeenCalled();
    expect(onDiscard).not.toHaveBeenCalled();
  });

  it('keeps the focus on its two buttons and returns it when it closes', async () => {
    const user = userEvent.setup();
    const outside = document.createElement('button');
    document.body.append(outside);
    outside.focus();
    const { rerender, onConfirm, onDiscard } = renderModal(1);

    await user.tab();
    expect(screen.getByRole('button', { name: 'Discard' })).toHaveFocus();
    await user.tab();
    expect(screen.getByRole('button', { name: 'Send Anyway' })).toHaveFocus();
    await user.tab();
    expect(screen.getByRole('button', { name: 'Discard' })).toHaveFocus();

    rerender(<ShortRecordingModal open={false} duration={1} onConfirm={onConfirm} onDiscard={onDiscard} />);
    expect(outside).toHaveFocus();
    outside.remove();
  });
});
