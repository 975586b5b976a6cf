/**
 * The stand-in's "speech recognition": a transcript and parsed task derived only from the request,
 * so a test can compute what it will get. Tests may also queue exact answers through the admin API.
 */
import { createHash } from 'node:crypto';
import type { IntegrationType } from './contracts.js';
import { TOOLS } from './tools.js';

export interface TranscriptionInput {
  audio: Uint8Array;
  integrationType: IntegrationType;
  durationMs: number;
}

export interface Transcription {
  transcript: string;
  parsedTask: Record<string, unknown>;
}

/** Short fingerprint of the recording, so different recordings give different titles. */
function recordingFingerprint(audio: Uint8Array): string {
  return createHash('sha256').update(audio).digest('hex').slice(0, 8);
}

export function transcribe({ audio, integrationType, durationMs }: TranscriptionInput): Transcription {
  const fingerprint = recordingFingerprint(audio);
  const seconds = Math.round(durationMs / 1000);
  const tool = TOOLS[integrationType].name;
  const title = `Follow up on voice note ${fingerprint}`;
  const parsedTask: Record<string, unknown> = {
    title,
    description: `Captured from a ${seconds}-second recording for ${tool}.`,
    priority: 'medium',
    tags: ['voice-note'],
    subtasks: ['Listen to the recording', 'Write down the next step'],
  };
  // Jira needs an issue type; the others take the common fields only.
  if (integrationType === 'JIRA') parsedTask.issueType = 'Task';
  return { transcript: `${title}. ${parsedTask.description as string}`, parsedTask };
}
