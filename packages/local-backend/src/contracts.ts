/**
 * The shared contracts this backend validates requests with, plus the few paths and shapes that the
 * contracts package does not declare (the transcription upload, the stream ticket and the event
 * stream).
 */
import { INTEGRATION_TYPES } from '@quorvane/api-contracts';
import { z } from 'zod';

export * from '@quorvane/api-contracts';

export const TRANSCRIBE_PATH = '/api/transcribe';
export const SSE_TICKET_PATH = '/auth/sse-ticket';
export const INTEGRATION_EVENTS_PATH = '/api/integrations/events';
export const RELEASE_MANIFEST_PATH = '/desktop/latest.json';

/** The ticket answer: a single-use ticket for one stream connection. */
export const SseTicketResponseSchema = z.object({
  success: z.literal(true),
  data: z.object({ ticket: z.string().min(1), expiresInSeconds: z.number().int().positive() }),
});

/** The data of the stream's `integration.changed` event. */
export const IntegrationChangedPayloadSchema = z.object({
  userId: z.string().min(1),
  integrationType: z.enum(INTEGRATION_TYPES),
  status: z.enum(['connected', 'disconnected']),
  /** The surface that made the change. */
  source: z.string().min(1),
  at: z.iso.datetime(),
});
export type IntegrationChangedPayload = z.infer<typeof IntegrationChangedPayloadSchema>;
