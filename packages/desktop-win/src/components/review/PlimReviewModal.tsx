/**
 * `PlimReviewModal`: the review of a parsed task before it is created. It holds no task data of its
 * own: every edit goes back through `onFieldChange`, and the parse it is given is what it shows and
 * what is sent. Neither Escape nor a click beside the panel closes it; "Discard" asks first when
 * the parse was edited since the dialog opened.
 */
import { useEffect, useId, useRef, useState, type ReactNode } from 'react';
import { ConfirmDialog } from '../ConfirmDialog';
import { DialogFrame } from '../DialogFrame';
import { PARSE_LIMITS } from '../../services/readableParse';
import { toolKeyOf } from '../../services/toolKey';
import {
  PRIORITY_OPTIONS,
  capitalise,
  datePart,
  fieldText,
  hasText,
  subtaskFateLabel,
  subtaskLines,
  toolFields,
  type ToolField,
} from './reviewFields';

export interface SavedProject {
  id: string;
  name: string;
  workspaceName?: string | null;
  isAvailable?: boolean;
}

/** What the dialog gives the destination picker it shows. */
interface DestinationPickerProps {
  id: string;
  value: string | null;
  valueName: string | null;
  onChange: (id: string, name: string) => void;
  integrationId: string;
  integrationName: string;
  savedProjects: SavedProject[];
  disabled: boolean;
}

export interface PlimReviewModalProps {
  open: boolean;
  parsedTask: Record<string, unknown>;
  /**
   * The parse as it arrived, kept with the capture: Discard asks whenever the parse differs from it,
   * a review brought back after a reload included. Without it, the parse as the dialog opened.
   */
  arrivedTask?: Record<string, unknown> | null;
  transcript: string | null;
  integrationId: string;
  integrationName: string;
  selectedProject: string | null;
  selectedProjectName: string | null;
  savedProjects: SavedProject[];
  onProjectChange: (id: string, name?: string) => void;
  isSending: boolean;
  error: string | null;
  onFieldChange: (field: string, value: unknown) => void;
  onSend: () => void;
  onDiscard: () => void;
  /** With an error that needs the tool reconnected: the way there, offered in the error box. */
  onReconnect?: () => void;
  /** The destination picker; without it the destination is shown by name. */
  renderDestinationPicker?: (props: DestinationPickerProps) => ReactNode;
}

const TITLE_ERROR_ID = 'plim-title-error';
const LABEL = 'text-xs font-medium text-muted-foreground';
const INPUT = 'qv-input w-full rounded-lg px-3 py-2 text-sm';
const ROW = 'flex items-center gap-2';
/**
 * How long an edit may make a field: a parse's cut text and its note fit; a paste of megabytes does
 * not, so what is sent and kept for a reload stays bounded.
 */
const editLimit = (limit: number) => limit + 100;

function snapshotOf(parse: Record<string, unknown>): string {
  try {
    return JSON.stringify(parse);
  } catch {
    return '';
  }
}

export function PlimReviewModal({
  open,
  parsedTask,
  arrivedTask = null,
  transcript,
  integrationId,
  integrationName,
  selectedProject,
  selectedProjectName,
  savedProjects,
  onProjectChange,
  isSending,
  error,
  onFieldChange,
  onSend,
  onDiscard,
  onReconnect,
  renderDestinationPicker,
}: PlimReviewModalProps) {
  const headingId = useId();
  const titleInput = useRef<HTMLInputElement>(null);
  const discardButton = useRef<HTMLButtonElement>(null);
  /** Taken when the dialog opens: the parse's JSON text and its subtask list (kept across edits). */
  const [opened, setOpened] = useState<{ snapshot: string; keptSubtasks: readonly unknown[] } | null>(null);
  const [includeSubtasks, setIncludeSubtasks] = useState(true);
  const [confirmingDiscard, setConfirmingDiscard] = useState(false);

  // Opening and closing adjust the dialog's own state as the render sees them.
  const subtasks = parsedTask.subtasks;
  if (open && opened === null) {
    setOpened({ snapshot: snapshotOf(parsedTask), keptSubtasks: Array.isArray(subtasks) ? subtasks : [] });
    setIncludeSubtasks(true);
  } else if (!open && opened !== null) {
    setOpened(null);
  } else if (opened && Array.isArray(subtasks) && subtasks.length > 0 && subtasks !== opened.keptSubtasks) {
    // A new non-empty list from the parse replaces the kept one; switching off sends [] and keeps it.
    setOpened({ ...opened, keptSubtasks: subtasks });
  }
  const snapshot = opened?.snapshot ?? null;
  const keptSubtasks = opened?.keptSubtasks ?? [];

  useEffect(() => {
    if (open) titleInput.current?.focus();
  }, [open]);

  // The page behind does not scroll while the dialog is open.
  useEffect(() => {
    if (!open) return;
    const previous = document.body.style.overflow;
    document.body.style.overflow = 'hidden';
    return () => {
      document.body.style.overflow = previous;
    };
  }, [open]);

  const toolKey = toolKeyOf(integrationName) ?? '';
  const title = typeof parsedTask.title === 'string' ? parsedTask.title : '';
  const titleBlank = title.trim() === '';
  const showUnsavedHint =
    Boolean(selectedProjectName) && !savedProjects.some((project) => project.id === selectedProject);

  const discard = () => {
    const base = arrivedTask ? snapshotOf(arrivedTask) : snapshot;
    if (base === null || snapshotOf(parsedTask) === base) {
      onDiscard();
      return;
    }
    // The confirmation leaves focus where it is when that lies in another dialog; let it take it.
    if (document.activeElement instanceof HTMLElement) document.activeElement.blur();
    setConfirmingDiscard(true);
  };

  const keepEditing = () => {
    setConfirmingDiscard(false);
    setTimeout(() => discardButton.current?.focus(), 0);
  };

  const toggleSubtasks = (include: boolean) => {
    setIncludeSubtasks(include);
    onFieldChange('subtasks', include ? keptSubtasks : []);
  };

  const subtaskList = subtaskLines(keptSubtasks);
  const tags = Array.isArray(parsedTask.tags) ? parsedTask.tags : [];
  const priority = fieldText(parsedTask.priority) ?? '';

  return (
    <>
      <DialogFrame
        open={open}
        labelledBy={headingId}
        initialFocus="dialog"
        backdropClassName="z-40 animate-overlay-in bg-black/72"
        panelClassName="qv-panel-elevated flex max-h-full w-full max-w-[28rem] animate-panel-in flex-col overflow-hidden rounded-2xl text-left"
      >
        {/* The fields scroll inside; the failure text and the actions below them always stay in view. */}
        <div className="custom-scrollbar flex min-h-0 flex-1 flex-col gap-4 overflow-y-auto px-6 pt-6 pb-2 [&>*]:shrink-0">
          <h2 id={headingId} className="m-0 text-lg font-semibold text-white">
            Review Task
          </h2>

          <div className="flex flex-col gap-1">
            <label htmlFor="plim-modal-destination" className={LABEL}>
              Destination · {integrationName}
            </label>
            {renderDestinationPicker ? (
              renderDestinationPicker({
                id: 'plim-modal-destination',
                value: selectedProject,
                valueName: selectedProjectName,
                onChange: (id, name) => onProjectChange(id, name),
                integrationId,
                integrationName,
                savedProjects,
                disabled: isSending,
              })
            ) : (
              <output id="plim-modal-destination" className="text-sm text-foreground">
                {selectedProjectName ?? selectedProject ?? ''}
              </output>
            )}
            {showUnsavedHint && (
              <p className="m-0 text-xs text-muted-foreground">
                Sending to {selectedProjectName} this time. Save it from the integration tile to make it default.
              </p>
            )}
          </div>

          {transcript !== null && transcript.trim() !== '' && (
            <details className="group rounded-lg border border-white/10 px-3 py-2 text-sm">
              <summary className="cursor-pointer text-foreground/90">
                What we heard <span className="text-xs text-muted-foreground group-open:hidden">click to view</span>
              </summary>
              <p className="mt-2 mb-2 whitespace-pre-wrap text-muted-foreground">{transcript}</p>
              <button
                type="button"
                onClick={() => onFieldChange('description', transcript)}
                className="text-xs text-indigo-300 underline hover:text-white"
              >
                Use this as the description
              </button>
            </details>
          )}

          <div className="flex flex-col gap-1">
            <input
              ref={titleInput}
              aria-label="Title"
              value={title}
              placeholder="Task title..."
              maxLength={editLimit(PARSE_LIMITS.title)}
              onChange={(event) => onFieldChange('title', event.target.value)}
              aria-invalid={titleBlank}
              aria-describedby={titleBlank ? TITLE_ERROR_ID : undefined}
              className={`${INPUT} ${titleBlank ? 'border border-red-500' : ''}`}
            />
            {titleBlank && (
              <p id={TITLE_ERROR_ID} className="m-0 text-xs text-red-300">
                Title is required so the task can be created.
              </p>
            )}
          </div>

          {hasText(parsedTask.description) && (
            <textarea
              aria-label="Description"
              rows={3}
              value={fieldText(parsedTask.description) ?? ''}
              placeholder="Description..."
              maxLength={editLimit(PARSE_LIMITS.description)}
              onChange={(event) => onFieldChange('description', event.target.value)}
              className={`${INPUT} resize-none`}
            />
          )}

          {hasText(parsedTask.dueDate) && (
            <label className={ROW}>
              <span className={LABEL}>Due:</span>
              <input
                type="date"
                value={datePart(parsedTask.dueDate)}
                onChange={(event) => onFieldChange('dueDate', event.target.value)}
                className={INPUT}
              />
            </label>
          )}

          {hasText(parsedTask.assignee) && (
            <label className={ROW}>
              <span className={LABEL}>Assignee:</span>
              <input
                value={fieldText(parsedTask.assignee) ?? ''}
                placeholder="Assignee..."
                maxLength={editLimit(PARSE_LIMITS.text)}
                onChange={(event) => onFieldChange('assignee', event.target.value)}
                className={INPUT}
              />
            </label>
          )}

          {priority !== '' && (
            <label className={ROW}>
              <span className={LABEL}>Priority:</span>
              <select
                value={priority}
                onChange={(event) => onFieldChange('priority', event.target.value)}
                className={`${INPUT} pr-8`}
              >
                {/* A value the choice does not offer is still shown as it is, not as "Low". */}
                {!(PRIORITY_OPTIONS as readonly string[]).includes(priority) && (
                  <option value={priority}>{priority}</option>
                )}
                {PRIORITY_OPTIONS.map((option) => (
                  <option key={option} value={option}>
                    {capitalise(option)}
                  </option>
                ))}
              </select>
            </label>
          )}

          {tags.length > 0 && (
            <div className={ROW}>
              <span className={LABEL}>Tags:</span>
              <ul className="m-0 flex list-none flex-wrap gap-1 p-0">
                {tags.map((tag, index) => (
                  <li key={index} className="rounded-full bg-white/10 px-2 py-0.5 text-xs text-foreground">
                    {fieldText(tag) ?? JSON.stringify(tag)}
                  </li>
                ))}
              </ul>
            </div>
          )}

          {toolFields(toolKey, parsedTask).map((field) => (
            <ToolFieldRow key={field.key} field={field} onFieldChange={onFieldChange} />
          ))}

          {subtaskList.length > 0 && (
            <div className="flex flex-col gap-1 text-sm">
              <label className={ROW}>
                <input
                  type="checkbox"
                  checked={includeSubtasks}
                  onChange={(event) => toggleSubtasks(event.target.checked)}
                />
                Include {subtaskList.length} subtask{subtaskList.length > 1 ? 's' : ''}
              </label>
              <p className="m-0 text-xs text-muted-foreground italic">{subtaskFateLabel(toolKey)}</p>
              {includeSubtasks && (
                <ul className="m-0 list-disc pl-5 text-foreground/90">
                  {subtaskList.slice(0, 3).map((line, index) => (
                    <li key={index} className="break-words">
                      {line}
                    </li>
                  ))}
                  {subtaskList.length > 3 && (
                    <li className="list-none text-muted-foreground">+{subtaskList.length - 3} more</li>
                  )}
                </ul>
              )}
            </div>
          )}
        </div>

        <div className="flex shrink-0 flex-col gap-3 px-6 pt-2 pb-6">
          {error && (
            <div
              role="alert"
              className="rounded-lg border border-red-500/30 bg-red-500/10 px-3 py-2 text-sm text-red-200"
            >
              {error}
              {onReconnect && (
                <>
                  {' '}
                  <button type="button" onClick={onReconnect} className="text-indigo-300 underline hover:text-white">
                    Open Integrations
                  </button>
                </>
              )}
            </div>
          )}

          <div className="flex gap-3">
            <button
              type="button"
              onClick={onSend}
              disabled={titleBlank || isSending}
              className="qv-btn-primary flex-1 rounded-xl px-4 py-2 text-sm font-medium disabled:cursor-not-allowed disabled:opacity-60"
            >
              {isSending ? 'Sending...' : `Create in ${integrationName}`}
            </button>
            <button
              ref={discardButton}
              type="button"
              onClick={discard}
              disabled={isSending}
              className="qv-btn-secondary rounded-xl px-4 py-2 text-sm font-medium disabled:cursor-not-allowed disabled:opacity-60"
            >
              Discard
            </button>
          </div>
        </div>
      </DialogFrame>
      <ConfirmDialog
        open={confirmingDiscard}
        title="Discard your edits?"
        message="The transcript will be cleared and the recording will not be sent."
        confirmLabel="Discard"
        danger
        onCancel={keepEditing}
        onConfirm={() => {
          setConfirmingDiscard(false);
          onDiscard();
        }}
      />
    </>
  );
}

function ToolFieldRow({
  field: { key, label, flag, value },
  onFieldChange,
}: {
  field: ToolField;
  onFieldChange: (field: string, value: unknown) => void;
}) {
  const text = fieldText(value) ?? JSON.stringify(value);
  let control: ReactNode;
  if (flag.type === 'enum' && flag.options && flag.options.length > 0) {
    control = (
      <select value={text} onChange={(event) => onFieldChange(key, event.target.value)} className={`${INPUT} pr-8`}>
        {!flag.options.includes(text) && <option value={text}>{text}</option>}
        {flag.options.map((option) => (
          <option key={option} value={option}>
            {capitalise(option)}
          </option>
        ))}
      </select>
    );
  } else if (flag.type === 'date') {
    control = (
      <input
        type="date"
        value={datePart(value)}
        onChange={(event) => onFieldChange(key, event.target.value)}
        className={INPUT}
      />
    );
  } else {
    control = (
      <input
        value={text}
        placeholder={`${label}...`}
        maxLength={editLimit(PARSE_LIMITS.text)}
        onChange={(event) => onFieldChange(key, event.target.value)}
        className={INPUT}
      />
    );
  }
  return (
    <label className={ROW}>
      <span className={`${LABEL} shrink-0`}>{label}:</span>
      {control}
    </label>
  );
}
