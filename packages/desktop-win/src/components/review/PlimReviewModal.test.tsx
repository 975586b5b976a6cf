import '@testing-library/jest-dom/vitest';
import { cleanup, fireEvent, render, screen, waitFor, within } from '@testing-library/react';
import userEvent from '@testing-library/user-event';
import { useState } from 'react';
import { afterEach, describe, expect, it, vi } from 'vitest';
import { PlimReviewModal, type PlimReviewModalProps } from './PlimReviewModal';
import { formatLabel, subtaskFateLabel } from './reviewFields';

afterEach(cleanup);

type Parse = Record<string, unknown>;

/** The dialog as the flow drives it: the parse lives outside and every edit replaces it. */
function Reviewed({
  initial,
  onChange,
  ...props
}: Partial<PlimReviewModalProps> & { initial: Parse; onChange?: (parse: Parse) => void }) {
  const [parse, setParse] = useState(initial);
  return (
    <>
      <output data-testid="parse">{JSON.stringify(parse)}</output>
      <PlimReviewModal
        open
        parsedTask={parse}
        transcript={null}
        integrationId="int-1"
        integrationName="Jira"
        selectedProject="OPS"
        selectedProjectName="Operations"
        savedProjects={[{ id: 'OPS', name: 'Operations' }]}
        onProjectChange={() => undefined}
        isSending={false}
        error={null}
        onFieldChange={(field, value) =>
          setParse((current) => {
            const next = { ...current, [field]: value };
            onChange?.(next);
            return next;
          })
        }
        onSend={() => undefined}
        onDiscard={() => undefined}
        {...props}
      />
    </>
  );
}

const heldParse = (): Parse => JSON.parse(screen.getByTestId('parse').textContent ?? 'null') as Parse;
const review = () => screen.getByRole('dialog', { name: 'Review Task' });

describe('PlimReviewModal', () => {
  it('shows only the heading, destination, title and buttons for a parse with a title alone', () => {
    render(<Reviewed initial={{ title: 'Fix login' }} transcript="   " />);
    const dialog = review();
    expect(within(dialog).getByText('Destination · Jira')).toBeInTheDocument();
    expect(within(dialog).getByRole('textbox', { name: 'Title' })).toHaveValue('Fix login');
    expect(within(dialog).getAllByRole('textbox')).toHaveLength(1);
    expect(within(dialog).queryByText('What we heard')).toBeNull();
    expect(
      within(dialog)
        .getAllByRole('button')
        .map((button) => button.textContent),
    ).toEqual(['Create in Jira', 'Discard']);
  });

  it('focuses the title, keeps the page from scrolling, and ignores Escape', async () => {
    const user = userEvent.setup();
    const onDiscard = vi.fn();
    const { unmount } = render(<Reviewed initial={{ title: 'Fix login' }} onDiscard={onDiscard} />);
    expect(screen.getByRole('textbox', { name: 'Title' })).toHaveFocus();
    expect(document.body.style.overflow).toBe('hidden');
    await user.keyboard('{Escape}');
    expect(review()).toBeInTheDocument();
    expect(onDiscard).not.toHaveBeenCalled();
    unmount();
    expect(document.body.style.overflow).toBe('');
  });

  it('keeps Tab inside the dialog', async () => {
    const user = userEvent.setup();
    render(<Reviewed initial={{ title: 'Fix login' }} />);
    screen.getByRole('button', { name: 'Discard' }).focus();
    await user.tab();
    expect(review().contains(document.activeElement)).toBe(true);
  });

  it('marks a blank title invalid and disables Create until one is typed', async () => {
    const user = userEvent.setup();
    render(<Reviewed initial={{ title: '  ' }} />);
    const title = screen.getByRole('textbox', { name: 'Title' });
    expect(title).toHaveAttribute('aria-invalid', 'true');
    expect(title).toHaveAccessibleDescription('Title is required so the task can be created.');
    expect(screen.getByRole('button', { name: 'Create in Jira' })).toBeDisabled();
    await user.clear(title);
    await user.type(title, 'Real title');
    expect(title).toHaveAttribute('aria-invalid', 'false');
    expect(screen.getByRole('button', { name: 'Create in Jira' })).toBeEnabled();
    expect(heldParse().title).toBe('Real title');
  });

  it('offers the transcript as the description', async () => {
    const user = userEvent.setup();
    render(<Reviewed initial={{ title: 'Fix login' }} transcript={'fix the login\n  page'} />);
    await user.click(screen.getByText('What we heard'));
    await user.click(screen.getByRole('button', { name: 'Use this as the description' }));
    expect(heldParse().description).toBe('fix the login\n  page');
    expect(screen.getByRole('textbox', { name: 'Description' })).toHaveValue('fix the login\n  page');
  });

  it('shows the due date of a date-time and writes the picked date alone; emptying a field keeps it empty in the parse', () => {
    render(<Reviewed initial={{ title: 't', dueDate: '2026-06-01T09:00:00Z', assignee: 'ana', description: 'd' }} />);
    const due = screen.getByLabelText('Due:');
    expect(due).toHaveValue('2026-06-01');
    fireEvent.change(due, { target: { value: '2026-07-02' } });
    expect(heldParse().dueDate).toBe('2026-07-02');
    fireEvent.change(screen.getByRole('textbox', { name: 'Description' }), { target: { value: '' } });
    expect(screen.queryByRole('textbox', { name: 'Description' })).toBeNull();
    expect(heldParse().description).toBe('');
    expect(screen.getByLabelText('Assignee:')).toHaveValue('ana');
  });

  it('offers Low, Medium and High for the priority and keeps an unlisted value as it is', () => {
    render(<Reviewed initial={{ title: 't', priority: 'urgent', tags: ['auth', 'ui'] }} />);
    const priority = screen.getByLabelText('Priority:');
    expect(priority).toHaveValue('urgent');
    expect(
      within(priority)
        .getAllByRole('option')
        .map((option) => option.textContent),
    ).toEqual(['urgent', 'Low', 'Medium', 'High']);
    fireEvent.change(priority, { target: { value: 'high' } });
    expect(heldParse().priority).toBe('high');
    expect(screen.getAllByRole('listitem').map((chip) => chip.textContent)).toEqual(['auth', 'ui']);
  });

  it('shows the Jira issue type as a choice and the status as text, and neither for Asana', () => {
    const parse = { title: 't', issueType: 'bug', status: 'In Progress', project: 'OPS' };
    const { unmount } = render(<Reviewed initial={parse} />);
    const issueType = screen.getByLabelText('Issue Type:');
    expect(issueType).toHaveValue('bug');
    expect(
      within(issueType)
        .getAllByRole('option')
        .map((option) => option.textContent),
    ).toEqual(['Bug', 'Story', 'Task', 'Epic']);
    expect(screen.getByLabelText('Status:')).toHaveValue('In Progress');
    expect(screen.getByLabelText('Status:')).toHaveAttribute('placeholder', 'Status...');
    expect(screen.queryByLabelText('Project:')).toBeNull();
    unmount();
    render(<Reviewed initial={parse} integrationName="Asana" />);
    expect(screen.queryByLabelText('Issue Type:')).toBeNull();
    expect(screen.queryByLabelText('Status:')).toBeNull();
  });

  it('shows a Notion reminder as a date', () => {
    render(<Reviewed initial={{ title: 't', reminder: '2026-06-03T08:00:00Z' }} integrationName="Notion" />);
    expect(screen.getByLabelText('Reminder:')).toHaveValue('2026-06-03');
  });

  it('lists three of four subtasks with "+1 more", and switching off and on restores the same list', async () => {
    const user = userEvent.setup();
    const subtasks = ['One', { title: 'Two' }, 'Three', 'Four'];
    render(<Reviewed initial={{ title: 't', subtasks }} integrationName="ClickUp" />);
    const box = screen.getByRole('checkbox', { name: 'Include 4 subtasks' });
    expect(box).toBeChecked();
    expect(screen.getByText('Sent as native subtasks under the task.')).toBeInTheDocument();
    expect(screen.getAllByRole('listitem').map((item) => item.textContent)).toEqual(['One', 'Two', 'Three', '+1 more']);
    await user.click(box);
    expect(heldParse().subtasks).toEqual([]);
    expect(screen.queryAllByRole('listitem')).toHaveLength(0);
    await user.click(box);
    expect(heldParse().subtasks).toEqual(subtasks);
  });

  it('says one subtask in the singular, and that Linear skips them', () => {
    render(<Reviewed initial={{ title: 't', subtasks: ['Only'] }} integrationName="Linear" />);
    expect(screen.getByRole('checkbox', { name: 'Include 1 subtask' })).toBeInTheDocument();
    expect(screen.getByText('Linear has no subtasks — these will be skipped.')).toBeInTheDocument();
    expect(screen.queryByText(/more$/)).toBeNull();
  });

  it('handles hundreds of subtasks, a huge description and fields of unexpected types', () => {
    const subtasks = Array.from({ length: 500 }, (_, index) => ({ title: `Step ${index}` }));
    const description = 'x'.repeat(200_000);
    render(
      <Reviewed
        initial={{ title: 't', subtasks, description, assignee: { name: 'ana' }, tags: [1, { a: 1 }], status: 7 }}
      />,
    );
    expect(screen.getByRole('checkbox', { name: 'Include 500 subtasks' })).toBeInTheDocument();
    expect(screen.getByText('+497 more')).toBeInTheDocument();
    expect(screen.getByRole('textbox', { name: 'Description' })).toHaveValue(description);
    expect(screen.queryByLabelText('Assignee:')).toBeNull();
    expect(screen.getByLabelText('Status:')).toHaveValue('7');
    expect(screen.getByText('{"a":1}')).toBeInTheDocument();
  });

  it('compares with the parse as it arrived: a review opened edited (brought back by a reload) asks at once', async () => {
    const user = userEvent.setup();
    const onDiscard = vi.fn();
    render(
      <Reviewed initial={{ title: 'Fix login, edited' }} arrivedTask={{ title: 'Fix login' }} onDiscard={onDiscard} />,
    );
    await user.click(screen.getByRole('button', { name: 'Discard' }));
    expect(screen.getByRole('dialog', { name: 'Discard your edits?' })).toBeInTheDocument();
    expect(onDiscard).not.toHaveBeenCalled();

    await user.keyboard('{Escape}');
    await user.clear(screen.getByRole('textbox', { name: 'Title' }));
    await user.type(screen.getByRole('textbox', { name: 'Title' }), 'Fix login');
    await user.click(screen.getByRole('button', { name: 'Discard' }));
    expect(onDiscard).toHaveBeenCalledTimes(1);
  });

  it('discards at once without edits, and asks after one', async () => {
    const user = userEvent.setup();
    const onDiscard = vi.fn();
    render(<Reviewed initial={{ title: 'Fix' }} onDiscard={onDiscard} />);
    await user.click(screen.getByRole('button', { name: 'Discard' }));
    expect(onDiscard).toHaveBeenCalledTimes(1);

    await user.type(screen.getByRole('textbox', { name: 'Title' }), 'ed');
    await user.click(screen.getByRole('button', { name: 'Discard' }));
    const confirm = screen.getByRole('dialog', { name: 'Discard your edits?' });
    expect(confirm).toHaveTextContent('The transcript will be cleared and the recording will not be sent.');
    expect(within(confirm).getByRole('button', { name: 'Cancel' })).toHaveFocus();
    await user.keyboard('{Escape}');
    expect(screen.queryByRole('dialog', { name: 'Discard your edits?' })).toBeNull();
    expect(review()).toBeInTheDocument();
    await waitFor(() => expect(screen.getByRole('button', { name: 'Discard' })).toHaveFocus());
    expect(onDiscard).toHaveBeenCalledTimes(1);

    await user.click(screen.getByRole('button', { name: 'Discard' }));
    await user.click(
      within(screen.getByRole('dialog', { name: 'Discard your edits?' })).getByRole('button', { name: 'Discard' }),
    );
    expect(onDiscard).toHaveBeenCalledTimes(2);
  });

  it('counts an undone edit as no edit', async () => {
    const user = userEvent.setup();
    const onDiscard = vi.fn();
    render(<Reviewed initial={{ title: 'Fix' }} onDiscard={onDiscard} />);
    const title = screen.getByRole('textbox', { name: 'Title' });
    await user.type(title, 'x{Backspace}');
    await user.click(screen.getByRole('button', { name: 'Discard' }));
    expect(onDiscard).toHaveBeenCalledTimes(1);
  });

  it('says when the destination is used this time only, and shows the error it is given', () => {
    render(
      <Reviewed
        initial={{ title: 't' }}
        selectedProject="NEW"
        selectedProjectName="New board"
        error="Integration not found"
      />,
    );
    expect(
      screen.getByText('Sending to New board this time. Save it from the integration tile to make it default.'),
    ).toBeInTheDocument();
    expect(screen.getByRole('alert')).toHaveTextContent('Integration not found');
  });

  it('gives the picker its id, value and state, and reads "Sending..." while sending', () => {
    const picker = vi.fn(() => <button type="button">picker</button>);
    render(<Reviewed initial={{ title: 't' }} isSending renderDestinationPicker={picker} />);
    expect(picker).toHaveBeenCalledWith(
      expect.objectContaining({ id: 'plim-modal-destination', value: 'OPS', integrationId: 'int-1', disabled: true }),
    );
    expect(screen.getByRole('button', { name: 'Sending...' })).toBeDisabled();
    expect(screen.getByRole('button', { name: 'Discard' })).toBeDisabled();
    expect(screen.getByRole('textbox', { name: 'Title' })).toBeEnabled();
  });
});

describe('review labels', () => {
  it.each([
    ['issueType', 'Issue Type'],
    ['status', 'Status'],
    ['dueDateTime', 'Due Date Time'],
  ])('formatLabel(%j) is %j', (key, label) => {
    expect(formatLabel(key)).toBe(label);
  });

  it.each([
    ['notion', 'Sent as checkbox to-do blocks inside the page.'],
    ['TRELLO', 'Sent as a checklist on the card.'],
    ['wrike', 'Sent as native subtasks under the task.'],
    ['todoist', 'Sent as native sub-tasks under the parent task.'],
    ['jira', 'Sent as a checklist in the issue description.'],
    ['monday', 'Sent as subitems under the item.'],
    ['basecamp', 'Sent alongside the task.'],
    ['constructor', 'Sent alongside the task.'],
  ])('the subtask note for %s', (tool, note) => {
    expect(subtaskFateLabel(tool)).toBe(note);
  });
});
