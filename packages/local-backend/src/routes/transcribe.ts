/**
 * `POST /api/transcribe`: a multipart form with the recording (`audio`, WebM), the tool key
 * (`integrationType`) and the length in milliseconds (`duration`). Answers the transcript and the
 * parsed task.
 */
import { z } from 'zod';
import { TRANSCRIBE_PATH, integrationTypeSchema } from '../contracts.js';
import { readMultipartBody } from '../http/body.js';
import { requireUser, type Handler } from '../http/context.js';
import { badRequest } from '../http/errors.js';
import { ok } from '../http/reply.js';
import type { RouteDef } from '../http/router.js';
import { validate } from '../http/validate.js';
import { transcribe } from '../transcription.js';

/** The recorder stops at 60 s; a little slack covers its clock rounding. */
const MAX_RECORDING_MS = 65_000;

/** Every WebM file starts with the EBML magic number. */
const EBML_MAGIC = [0x1a, 0x45, 0xdf, 0xa3];

const FieldsSchema = z.object({
  integrationType: integrationTypeSchema,
  duration: z
    .string({ error: 'Duration is required' })
    .regex(/^\d+$/, { error: 'Duration must be a whole number of milliseconds' })
    .transform(Number)
    .refine((ms) => ms <= MAX_RECORDING_MS, { error: 'Recording is longer than the 60-second limit' }),
});

async function readAudio(form: FormData): Promise<Uint8Array> {
  const audio = form.get('audio');
  if (!(audio instanceof Blob)) throw badRequest('Audio file is required', 'AUDIO_REQUIRED');
  const type = (audio.type.split(';')[0] ?? '').trim().toLowerCase();
  if (type !== 'audio/webm') throw badRequest('Audio must be audio/webm', 'UNSUPPORTED_AUDIO');
  const bytes = new Uint8Array(await audio.arrayBuffer());
  if (bytes.length === 0) throw badRequest('Audio file is empty', 'EMPTY_AUDIO');
  if (!EBML_MAGIC.every((byte, index) => bytes[index] === byte)) {
    throw badRequest('Audio is not a WebM file', 'UNSUPPORTED_AUDIO');
  }
  return bytes;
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
  const result =
    scripted ?? transcribe({ audio, integrationType: fields.integrationType, durationMs: fields.duration });
  return ok({
    success: true,
    data: { ...result, integrationType: fields.integrationType.toLowerCase(), durationMs: fields.duration },
  });
};

export const transcribeRoutes: RouteDef<Handler>[] = [
  { method: 'POST', path: TRANSCRIBE_PATH, handler: transcribeRecording },
];
