/**
 * The stand-in's "speech recognition": a transcript and parsed task derived from the length of the
 * recording it decoded, so two takes of different length get different answers and a test can
 * compute what it will get. Tests may also queue exact answers through the admin API.
 */
import type { IntegrationType } from './contracts.js';
import { TOOLS } from './tools.js';

export interface TranscriptionInput {
  /** The length of the decoded audio. */
  audioMs: number;
  integrationType: IntegrationType;
}

export interface Transcription {
  transcript: string;
  parsedTask: Record<string, unknown>;
}

/** What the "speaker" asks for; the recording's length picks one. */
const ERRANDS = [
  'Call the supplier about the late delivery',
  'Draft the quarterly update',
  'Book a room for the design review',
  'Send the invoice to the client',
  'Check the failing build',
  'Plan the team lunch',
  'Renew the domain name',
] as const;

/** Recordings are told apart by tenths of a second: finer than a speaker can repeat, coarse enough to read. */
function tenths(audioMs: number): number {
  return Math.round(audioMs / 100);
}

export function transcribe({ audioMs, integrationType }: TranscriptionInput): Transcription {
  const length = tenths(audioMs);
  const seconds = (length / 10).toFixed(1);
  const errand = ERRANDS[length % ERRANDS.length] ?? ERRANDS[0];
  const tool = TOOLS[integrationType].name;
  const title = `${errand} (${seconds} s)`;
  const parsedTask: Record<string, unknown> = {
    title,
    description: `Captured from a ${seconds}-second recording for ${tool}.`,
    priority: length % 3 === 0 ? 'high' : 'medium',
    tags: ['voice-note'],
    subtasks: ['Listen to the recording', 'Write down the next step'],
  };
  // Jira needs an issue type; the others take the common fields only.
  if (integrationType === 'JIRA') parsedTask.issueType = 'Task';
  return { transcript: `${errand}, please. This note is ${seconds} seconds long.`, parsedTask };
}
