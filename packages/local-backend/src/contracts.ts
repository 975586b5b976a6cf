/**
 * The shared contracts this backend validates requests with, plus the few paths that the contracts
 * package does not declare (the transcription upload, the stream ticket and the event stream).
 */
export * from '@quorvane/api-contracts';

export const TRANSCRIBE_PATH = '/api/transcribe';
export const SSE_TICKET_PATH = '/auth/sse-ticket';
export const INTEGRATION_EVENTS_PATH = '/api/integrations/events';
export const RELEASE_MANIFEST_PATH = '/desktop/latest.json';
