/**
 * `POST /api/transcribe`: a multipart form with the recording (`audio`, WebM/Opus), the tool key
 * (`integrationType`) and the length in milliseconds (`duration`). Decodes the container and answers
 * a transcript and parsed task that follow from the recording's own length.
 */
import { z } from 'zod';
import { TRANSCRIBE_PATH, integrationTypeSchema } from '../contracts.js';
import { readMultipartBody } from '../http/body.js';
import { requireUser, type Handler } from '../http/context.js';
import { HttpError, badRequest } from '../http/errors.js';
import { ok } from '../http/reply.js';
import type { RouteDef } from '../http/router.js';
import { validate } from '../http/validate.js';
import { transcribe } from '../transcription.js';
import { WebmError, readWebmAudio, type WebmAudio } from '../webm.js';

/** The recorder stops at 60 s; a little slack covers its clock rounding. */
const MAX_RECORDING_MS = 65_000;

const TOO_LONG = 'Recording is longer than the 60-second limit';

const FieldsSchema = z.object({
  integrationType: integrationTypeSchema,
  duration: z
    .string({ error: 'Duration is required' })
    .regex(/^\d+$/, { error: 'Duration must be a whole number of milliseconds' })
    .transform(Number)
    .refine((ms) => ms <= MAX_RECORDING_MS, { error: TOO_LONG }),
});

const REFUSALS: Record<WebmError['problem'], () => HttpError> = {
  'not-webm': () => badRequest('Audio is not a WebM file', 'UNSUPPORTED_AUDIO'),
  'not-opus': () => badRequest('Audio is not Opus-encoded WebM', 'UNSUPPORTED_AUDIO'),
  damaged: () => badRequest('Audio file is damaged', 'INVALID_AUDIO'),
};

function decode(bytes: Uint8Array): WebmAudio {
  try {
    return readWebmAudio(bytes);
  } catch (error) {
    if (error instanceof WebmError) throw REFUSALS[error.problem]();
    throw error;
  }
}

async function readAudio(form: FormData): Promise<WebmAudio> {
  const audio = form.get('audio');
  if (!(audio instanceof Blob)) throw badRequest('Audio file is required', 'AUDIO_REQUIRED');
  const type = (audio.type.split(';')[0] ?? '').trim().toLowerCase();
  if (type !== 'audio/webm') throw badRequest('Audio must be audio/webm', 'UNSUPPORTED_AUDIO');
  const bytes = new Uint8Array(await audio.arrayBuffer());
  if (bytes.length === 0) throw badRequest('Audio file is empty', 'EMPTY_AUDIO');
  const decoded = decode(bytes);
  // The form's duration is the client's clock; the audio itself must keep to the limit too.
  if (decoded.durationMs > MAX_RECORDING_MS) throw new HttpError(413, 'RECORDING_TOO_LONG', TOO_LONG);
  return decoded;
}

const transcribeRecording: Handler = async (ctx) => {
  requireUser(ctx);
  const form = await readMultipartBody(ctx.req);
  const text = (name: string) => {
    const value = form.get(name);
    return typeof value === 'string' ? value : undefined;
  };
  const fields = validate(FieldsSchema, {
    integrationType: text('integrationType'),
    duration: text('duration'),
  });
  const audio = await readAudio(form);
  const scripted = ctx.app.state.scriptedTranscriptions.shift();
  const result = scripted ?? transcribe({ audioMs: audio.durationMs, integrationType: fields.integrationType });
  return ok({
    success: true,
    data: { ...result, integrationType: fields.integrationType.toLowerCase(), durationMs: fields.duration },
  });
};

export const transcribeRoutes: RouteDef<Handler>[] = [
  { method: 'POST', path: TRANSCRIBE_PATH, handler: transcribeRecording },
];
