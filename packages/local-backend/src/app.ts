/** The pieces of one running stand-in that handlers share. */
import type { IntegrationEvents } from './events.js';
import type { Faults } from './faults.js';
import type { Journal } from './journal.js';
import type { ResolvedOptions } from './options.js';
import type { State } from './state/index.js';

export interface App {
  readonly options: ResolvedOptions;
  /** Replaced whole by a reset. */
  state: State;
  readonly events: IntegrationEvents;
  readonly faults: Faults;
  readonly journal: Journal;
  now(): number;
  nowIso(): string;
  /** Writes the state to the state file, when the stand-in keeps one. */
  persist?: () => void;
}
