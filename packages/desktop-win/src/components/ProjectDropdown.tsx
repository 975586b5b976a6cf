/**
 * `ProjectDropdown`: the searchable picker of one tool's destination (project, list, board, database,
 * folder or team). Saved destinations come from the caller; the tool's containers are searched on
 * the server as the user types. Each use is an independent instance.
 */
import { ChevronDown } from 'lucide-react';
import { useCallback, useEffect, useId, useRef, useState, type KeyboardEvent } from 'react';
import { noDrag } from './dragRegion';
import { pickerTexts } from './projectDropdown/containerNoun';
import { useDestinationOptions } from './projectDropdown/useDestinationOptions';
import { Spinner } from './Spinner';
import { uniqueKeys } from '../utils/uniqueKeys';
import { SEARCH_DELAY_MS } from '../config/search';

export interface SavedProject {
  id: string;
  name: string;
  workspaceName?: string | null;
  isAvailable?: boolean;
}

export interface ProjectDropdownProps {
  /** The element id of the picker's button. */
  id?: string;
  value: string | null;
  /** The name of `value` as the caller knows it, shown until the fetched list names it. */
  valueName?: string | null;
  onChange: (id: string, name: string) => void;
  integrationId: string | null;
  integrationName?: string;
  disabled?: boolean;
  savedProjects?: SavedProject[];
}

const NO_SAVED: SavedProject[] = [];

/** Brings the open panel into view inside whatever scrolls around it. */
function scrollAncestorToBottom(element: HTMLElement | null): void {
  for (let node = element?.parentElement; node; node = node.parentElement) {
    const { overflowY } = getComputedStyle(node);
    if ((overflowY === 'auto' || overflowY === 'scroll') && node.scrollHeight > node.clientHeight) {
      node.scrollTo({ top: node.scrollHeight, behavior: 'smooth' });
      return;
    }
  }
}

/** Arrow keys move between the search box and the rows; Home and End jump to the first and last row. */
function moveFocus(panel: HTMLElement, event: KeyboardEvent): void {
  const stops = Array.from(panel.querySelectorAll<HTMLElement>('input, [data-picker-row]'));
  const at = stops.indexOf(document.activeElement as HTMLElement);
  const onRow = at > 0;
  let target: number;
  if (event.key === 'ArrowDown') target = Math.min(at + 1, stops.length - 1);
  else if (event.key === 'ArrowUp') target = Math.max(at - 1, 0);
  else if (onRow && event.key === 'Home') target = 1;
  else if (onRow && event.key === 'End') target = stops.length - 1;
  else return;
  event.preventDefault();
  stops[target]?.focus();
}

export function ProjectDropdown({
  id,
  value,
  valueName = null,
  onChange,
  integrationId,
  integrationName,
  disabled = false,
  savedProjects = NO_SAVED,
}: ProjectDropdownProps) {
  const [dropdownOpen, setDropdownOpen] = useState(false);
  const [typed, setTyped] = useState('');
  const [search, setSearch] = useState('');
  const rootRef = useRef<HTMLDivElement>(null);
  const panelRef = useRef<HTMLDivElement>(null);
  const searchRef = useRef<HTMLInputElement>(null);
  const panelId = useId();
  const texts = pickerTexts(integrationName);

  const onNameFound = useCallback((found: string, name: string) => onChange(found, name), [onChange]);
  const { projects, loading, settled, error, retry } = useDestinationOptions({
    integrationId,
    integrationName,
    value,
    open: dropdownOpen,
    search,
    onNameFound,
  });
  const projectKeys = uniqueKeys(projects, (project) => project.id);
  const savedKeys = uniqueKeys(savedProjects, (saved) => saved.id);

  // Each keystroke restarts the wait; the text takes effect once typing pauses.
  useEffect(() => {
    if (typed === search) return;
    const timer = setTimeout(() => setSearch(typed), SEARCH_DELAY_MS);
    return () => clearTimeout(timer);
  }, [typed, search]);

  useEffect(() => {
    if (!dropdownOpen) return;
    searchRef.current?.focus();
    const frame = requestAnimationFrame(() => scrollAncestorToBottom(rootRef.current));
    return () => cancelAnimationFrame(frame);
  }, [dropdownOpen]);

  // A picker disabled while its list is open (a send began) closes it: no pick can land meanwhile.
  if (disabled && dropdownOpen) setDropdownOpen(false);

  const toggle = () => {
    // An opening panel's box holds the search text in effect.
    if (!dropdownOpen) setTyped(search);
    setDropdownOpen(!dropdownOpen);
  };

  const pick = (project: { id: string; name: string }) => {
    if (disabled) return;
    onChange(project.id, project.name);
    setDropdownOpen(false);
  };

  // The button names the value from the fetched list. Until that list has answered (fetching, fetching
  // again after a save, a search under way), the name known elsewhere stands in: the caller's, a
  // saved destination's, or the one the list gave before; a chosen destination never reads as the
  // placeholder meanwhile. Once the whole list has answered without it, the placeholder is true.
  const listed = value ? projects.find((project) => project.id === value) : undefined;
  const [known, setKnown] = useState<{ id: string; name: string } | null>(null);
  if (listed && (known?.id !== listed.id || known.name !== listed.name)) setKnown({ id: listed.id, name: listed.name });
  const listLacksValue = settled && search === '' && !error;
  const nameKnownElsewhere =
    valueName ||
    savedProjects.find((saved) => saved.id === value)?.name ||
    (known !== null && known.id === value ? known.name : null);
  const shownName = listed?.name ?? (listLacksValue ? null : nameKnownElsewhere);
  const buttonText = shownName || (value !== null && loading ? texts.loading : texts.placeholder);
  const showSaved = !error && savedProjects.length > 0 && search === '';
  const row = (active: boolean, dimmed = false) =>
    `flex w-full flex-col items-start rounded-lg px-3 py-2 text-left text-sm transition-colors focus:outline-none focus-visible:ring-2 focus-visible:ring-indigo-400 ${
      active ? 'bg-indigo-500/25 text-white' : 'text-foreground/90 hover:bg-white/5'
    } ${dimmed ? 'opacity-50' : ''}`;

  return (
    <div ref={rootRef} className="relative w-full">
      <button
        id={id}
        type="button"
        disabled={disabled}
        aria-haspopup="true"
        aria-expanded={dropdownOpen}
        aria-controls={dropdownOpen ? panelId : undefined}
        onClick={toggle}
        className="flex min-h-11 w-full items-center justify-between gap-2 rounded-xl border border-white/10 bg-card/80 px-3 text-left text-sm text-white transition-colors hover:bg-secondary/60 disabled:cursor-not-allowed disabled:opacity-50"
      >
        <span className="truncate">{buttonText}</span>
        <ChevronDown
          size={16}
          aria-hidden="true"
          className={`shrink-0 transition-transform ${dropdownOpen ? 'rotate-180' : ''}`}
        />
      </button>
      {dropdownOpen && (
        <div
          {...noDrag}
          ref={panelRef}
          id={panelId}
          onKeyDown={(event) => panelRef.current && moveFocus(panelRef.current, event)}
          className="custom-scrollbar qv-panel-elevated absolute z-50 mt-2 max-h-[280px] w-full min-w-[260px] overflow-y-auto rounded-xl p-2"
        >
          <div className="sticky top-0 z-10 bg-card pb-2">
            <input
              ref={searchRef}
              type="search"
              value={typed}
              placeholder="Search projects..."
              aria-label="Search projects"
              onChange={(event) => setTyped(event.target.value)}
              className="w-full rounded-lg border border-white/10 bg-black/20 px-3 py-2 text-sm text-white placeholder:text-muted-foreground focus:border-indigo-400 focus:outline-none"
            />
          </div>
          {error && (
            <div role="alert" className="flex items-center justify-between gap-2 px-3 py-2 text-sm text-red-300">
              <span>{error}</span>
              <button type="button" onClick={retry} className="shrink-0 text-indigo-300 underline hover:text-white">
                Retry
              </button>
            </div>
          )}
          {showSaved && (
            <section aria-label="Saved Destinations">
              <h3 className="m-0 px-3 pt-1 pb-1 text-xs font-semibold tracking-wide text-muted-foreground uppercase">
                Saved Destinations
              </h3>
              {savedProjects.map((saved, index) => (
                <button
                  key={savedKeys[index]}
                  type="button"
                  data-picker-row=""
                  aria-current={saved.id === value ? 'true' : undefined}
                  onClick={() => pick(saved)}
                  className={row(saved.id === value, saved.isAvailable === false)}
                >
                  <span className="flex w-full items-center justify-between gap-2">
                    <span className="truncate">{saved.name}</span>
                    {saved.isAvailable === false && (
                      <span className="shrink-0 rounded bg-white/10 px-1.5 text-[10px] text-muted-foreground">
                        Unavailable
                      </span>
                    )}
                  </span>
                  {saved.workspaceName && (
                    <span className="truncate text-xs text-muted-foreground">{saved.workspaceName}</span>
                  )}
                </button>
              ))}
            </section>
          )}
          {!error && projects.length > 0 && (
            <section aria-label="Projects">
              {search === '' && (
                <h3 className="m-0 px-3 pt-2 pb-1 text-xs font-semibold tracking-wide text-muted-foreground uppercase">
                  Projects
                </h3>
              )}
              {projects.map((project, index) => (
                <button
                  key={projectKeys[index]}
                  type="button"
                  data-picker-row=""
                  aria-current={project.id === value ? 'true' : undefined}
                  onClick={() => pick(project)}
                  className={row(project.id === value)}
                >
                  <span className="truncate">{project.name}</span>
                </button>
              ))}
            </section>
          )}
          {loading && (
            <p role="status" className="m-0 flex items-center gap-2 px-3 py-2 text-sm text-muted-foreground">
              <Spinner className="h-4 w-4 border-indigo-300" />
              {texts.loading}
            </p>
          )}
          {!loading && !error && projects.length === 0 && (
            <p className="m-0 px-3 py-2 text-sm text-muted-foreground">
              {search !== '' ? texts.noMatch(search) : texts.empty}
            </p>
          )}
        </div>
      )}
    </div>
  );
}
