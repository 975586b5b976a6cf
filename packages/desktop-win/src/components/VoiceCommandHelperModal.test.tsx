import '@testing-library/jest-dom/vitest';
import { cleanup, render, screen, within } from '@testing-library/react';
import userEvent from '@testing-library/user-event';
import { afterEach, describe, expect, it, vi } from 'vitest';
import { getVoiceHints } from '../config/voiceHints';
import { VoiceCommandHelperModal } from './VoiceCommandHelperModal';

afterEach(cleanup);

function renderModal(integrationName: string | null, isOpen = true) {
  const onClose = vi.fn();
  render(<VoiceCommandHelperModal isOpen={isOpen} onClose={onClose} integrationName={integrationName} />);
  return { onClose };
}

const GENERAL_TIPS = [
  "Clearly state the task title (e.g., 'Create a blog post about AI').",
  "Include a description if needed (e.g., '...description should be about the latest trends').",
  "Mention subtasks (e.g., '...and add a subtask to research competitors').",
  "Set due dates (e.g., '...due next Friday', '...due May 25th').",
  "Assign users (if applicable for the integration, e.g., '...assign it to Alex').",
  'Speak clearly and minimize background noise.',
];

function listItems(region: HTMLElement) {
  return within(region)
    .getAllByRole('listitem')
    .map((item) => item.textContent);
}

describe('VoiceCommandHelperModal', () => {
  it('shows nothing while closed', () => {
    renderModal('asana', false);
    expect(screen.queryByRole('dialog')).toBeNull();
  });

  it('shows the general tips in order, then the hints of the tool under its capitalised key', () => {
    renderModal('clickup');
    const dialog = screen.getByRole('dialog', { name: 'Voice Command Helper' });
    expect(dialog).toHaveAttribute('aria-modal', 'true');

    expect(listItems(screen.getByRole('region', { name: 'General Tips' }))).toEqual(GENERAL_TIPS);
    const toolTips = screen.getByRole('region', { name: 'Tips for Clickup' });
    expect(listItems(toolTips)).toEqual([...getVoiceHints('clickup')]);
    expect(listItems(toolTips)).toHaveLength(2);
  });

  it.each([
    ['basecamp', 'No specific voice command hints available for basecamp. Use general tips!'],
    [null, 'Connect an integration to see specific tips.'],
  ])('for %s says instead: %s', (integrationName, line) => {
    renderModal(integrationName);
    expect(screen.getByText(line)).toBeInTheDocument();
    expect(screen.queryByRole('region', { name: /^Tips for/ })).toBeNull();
    expect(screen.getAllByRole('region')).toHaveLength(1); // the general tips stay
  });

  it.each([
    ['the cross', 'Close modal'],
    ['the Close button', 'Close'],
  ])('closes with %s', async (_control, name) => {
    const user = userEvent.setup();
    const { onClose } = renderModal('asana');
    await user.click(screen.getByRole('button', { name }));
    expect(onClose).toHaveBeenCalledOnce();
  });

  it('takes the focus, keeps it inside and closes on Escape', async () => {
    const user = userEvent.setup();
    const { onClose } = renderModal('asana');
    const cross = screen.getByRole('button', { name: 'Close modal' });
    expect(cross).toHaveFocus();

    await user.tab();
    expect(screen.getByRole('button', { name: 'Close' })).toHaveFocus();
    await user.tab();
    expect(cross).toHaveFocus();

    await user.keyboard('{Escape}');
    expect(onClose).toHaveBeenCalledOnce();
  });

  it('keeps the window from being dragged by the dialog', () => {
    renderModal('asana');
    expect(screen.getByRole('dialog').closest('[data-no-drag]')).not.toBeNull();
  });
});
