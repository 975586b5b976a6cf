/**
 * The transcription upload: one finished recording, sent as a multipart form to the backend, which
 * answers the transcript and the task it parsed from it.
 */
import { apiClient } from '../api/client';
import { isApiError } from '../api/apiError';
import { afterNextFrame } from '../utils/afterNextFrame';
import { formatErrorForUser, mapError } from '../utils/errors';
import { holdFrames } from '../utils/frameHold';
import type { StoredSession } from './tokenStore';
import { isRecord } from '../utils/isRecord';
import { readableText } from '../utils/readableText';
import { readableParse } from './readableParse';

export const TRANSCRIBE_PATH = '/api/transcribe';

/**
 * A transcription that has not answered by then ends as a time-out, so the kept take can be sent
 * again or discarded: a minute of speech uploads and transcribes well within it.
 */
const TRANSCRIBE_TIMEOUT_MS = 120_000;

/** The longest transcript kept: far more than a minute of speech, far less than freezes the review. */
export const TRANSCRIPT_LIMIT = 20_000;

export interface TranscriptionRequest {
  audio: Blob;
  /** The tool's registry key, such as `clickup`; it decides which fields the parser fills. */
  integrationKey: string;
  /** Whole seconds of the recording clock. */
  elapsedSeconds: number;
}

export interface Transcription {
  transcript: string | null;
  /** Field name to any JSON value; null when the backend parsed no task. */
  parsedTask: Record<string, unknown> | null;
}

/** An answer the flow cannot read; its message is the text the user sees. */
class TranscriptionAnswerError extends Error {
  override readonly name = 'TranscriptionAnswerError';
}

const UNREADABLE = 'The transcription answer could not be read. Please try again.';
const NOTHING_HEARD = 'No speech was heard in the recording. Please try again and speak clearly.';

/** The answer's `data` member when present, else the body; anything but a record there is refused. */
export function readTranscription(body: unknown): Transcription {
  const payload = isRecord(body) && body.data !== undefined ? body.data : body;
  if (!isRecord(payload)) throw new TranscriptionAnswerError(UNREADABLE);
  const { transcript, parsedTask } = payload;
  if (transcript !== undefined && transcript !== null && typeof transcript !== 'string') {
    throw new TranscriptionAnswerError(UNREADABLE);
  }
  if (parsedTask !== undefined && parsedTask !== null && !isRecord(parsedTask)) {
    throw new TranscriptionAnswerError(UNREADABLE);
  }
  // Silence: nothing to parse and nothing to review, which the user should hear about.
  if (!parsedTask && (transcript ?? '').trim() === '') throw new TranscriptionAnswerError(NOTHING_HEARD);
  return {
    transcript: typeof transcript === 'string' ? readableText(transcript, TRANSCRIPT_LIMIT) : null,
    parsedTask: parsedTask ? readableParse(parsedTask) : null,
  };
}

export async function transcribeRecording(
  { audio, integrationKey, elapsedSeconds }: TranscriptionRequest,
  {
    timeoutMs = TRANSCRIBE_TIMEOUT_MS,
    sessionRead,
  }: {
    timeoutMs?: number;
    /** The session read begun while the recording was still being written (tokenStore's `readSessionAhead`). */
    sessionRead?: () => Promise<StoredSession>;
  } = {},
): Promise<Transcription> {
  const form = new FormData();
  form.append('audio', audio, 'recording.webm');
  form.append('integrationType', integrationKey);
  form.append('duration', String(elapsedSeconds * 1000));
  // The orb's frames wait until the recording has left, and again for the frame that shows the answer.
  const uploaded = holdFrames();
  try {
    // The browser writes the multipart type with its boundary; the client's JSON default must not apply.
    const response = await apiClient.post<unknown>(TRANSCRIBE_PATH, form, {
      headers: { 'Content-Type': 'multipart/form-data' },
      timeout: timeoutMs,
      ...(sessionRead ? { sessionRead } : {}),
      onUploadProgress: ({ progress }) => {
        if (progress === undefined || progress >= 1) uploaded();
      },
    });
    afterNextFrame(holdFrames());
    return readTranscription(response.data);
  } finally {
    uploaded();
  }
}

/** The text the capture view shows for a failed transcription. */
export function transcriptionErrorText(error: unknown): string {
  if (error instanceof TranscriptionAnswerError) return error.message;
  if (isApiError(error) && error.status === 413) {
    return 'The recording is too large to transcribe. Record up to 60 seconds and try again.';
  }
  const mapped = mapError(error, 'task');
  switch (mapped.code) {
    case 'RATE_LIMITED':
      return mapped.userMessage;
    case 'OFFLINE':
    case 'NETWORK':
      return 'Could not reach Quorvane. Check your connection and try again.';
    case 'TIMEOUT':
      return 'Transcription took too long. Please try again.';
    case 'UNAUTHORIZED':
      return 'Your session expired. Sign in again to continue.';
    default:
      return formatErrorForUser(error, 'task');
  }
}
