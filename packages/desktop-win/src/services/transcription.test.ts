import { afterEach, beforeEach, describe, expect, it } from 'vitest';
import { installSessionStore, storedPair, type SessionStoreDouble } from '../lib/testing/sessionStore';
import { useScriptedBackend } from './testing/scriptedBackend';
import {
  TRANSCRIBE_PATH,
  TRANSCRIPT_LIMIT,
  readTranscription,
  transcribeRecording,
  transcriptionErrorText,
} from './transcription';

describe('the transcription upload', () => {
  const backend = useScriptedBackend();
  let store: SessionStoreDouble;
  beforeEach(() => {
    store = installSessionStore(storedPair('access-1', 'refresh-1'));
  });
  afterEach(() => store.restore());

  it('ends an answer that never comes as a time-out the user can retry', async () => {
    backend.answer('POST', TRANSCRIBE_PATH, { hang: true });
    const failure = await transcribeRecording(
      { audio: new Blob(['take']), integrationKey: 'asana', elapsedSeconds: 3 },
      { timeoutMs: 100 },
    ).catch((error: unknown) => error);
    expect(transcriptionErrorText(failure)).toBe('Transcription took too long. Please try again.');
  });
});

describe('readTranscription', () => {
  it('keeps a transcript a person can read whole', () => {
    const transcript = 'word '.repeat(2000);
    expect(readTranscription({ data: { transcript, parsedTask: null } }).transcript).toBe(transcript);
  });

  it('cuts a huge transcript and says so', () => {
    const transcript = 'x'.repeat(30_000_000);
    const kept = readTranscription({ data: { transcript, parsedTask: { title: 'Huge' } } }).transcript!;
    expect(kept.startsWith('x'.repeat(TRANSCRIPT_LIMIT))).toBe(true);
    expect(kept.slice(TRANSCRIPT_LIMIT)).toBe('… [cut: 30,000,000 characters in all]');
  });

  it('cuts the parse it holds to a readable size', () => {
    const parsed = readTranscription({ data: { transcript: 'Huge', parsedTask: { title: 'x'.repeat(5_000_000) } } });
    expect(parsed.parsedTask!.title).toBe(`${'x'.repeat(500)}… [cut: 5,000,000 characters in all]`);
  });
});
