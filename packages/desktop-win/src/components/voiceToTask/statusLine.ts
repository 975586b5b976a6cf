import type { OrbLook } from '../../recorder/captureFlow';

/** What the capture view's status line says. */
export function statusLine({
  look,
  chosen,
  listLoading,
}: {
  /** How the orb looks: the line says the same stage. */
  look: OrbLook;
  /** A tool and a destination are selected. */
  chosen: boolean;
  /** The integration list is loading and nothing is selected yet. */
  listLoading: boolean;
}): string {
  if (look === 'starting') return 'Starting...';
  if (look === 'recording') return 'Recording...';
  // From the stop on (the hand-over included, before the line below says what runs) the orb takes no
  // tap: inviting one, or asking for a choice that stands, would be wrong.
  if (look === 'processing') return 'Processing...';
  if (chosen) return 'Tap the orb to start';
  // Nothing can be chosen before the tools are known: asking for a choice then would be wrong.
  if (listLoading) return 'Loading your platforms...';
  return 'Select platform & project';
}
