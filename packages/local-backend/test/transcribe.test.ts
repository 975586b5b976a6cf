import { describe, expect, it } from 'vitest';
import { transcribe } from '../src/index.js';
import { uniqueEmail, useBackend } from './support.js';

const t = useBackend();

/** The start of a WebM file (EBML magic) followed by some bytes, as the recorder would send. */
const WEBM = new Uint8Array([0x1a, 0x45, 0xdf, 0xa3, 0x9f, 0x42, 0x86, 0x81, 0x01, 0x42, 0xf7]);

function form(parts: { audio?: Blob | string; integrationType?: string; duration?: string }): FormData {
  const data = new FormData();
  if (parts.audio instanceof Blob) data.append('audio', parts.audio, 'recording.webm');
  else if (parts.audio !== undefined) data.append('audio', parts.audio);
  if (parts.integrationType !== undefined) data.append('integrationType', parts.integrationType);
  if (parts.duration !== undefined) data.append('duration', parts.duration);
  return data;
}

const webm = (bytes: Uint8Array = WEBM, type = 'audio/webm;codecs=opus') => new Blob([bytes], { type });

describe('transcription upload', () => {
  it('answers a transcript and parsed task that depend only on the request', async () => {
    const { token } = await t.admin.seedUser({ email: uniqueEmail('voice'), password: 'pw' });
    const answer = await t.api.post('/api/transcribe', {
      token,
      body: form({ audio: webm(), integrationType: 'jira', duration: '4000' }),
    });
    expect(answer.status).toBe(200);
    const expected = transcribe({ audio: WEBM, integrationType: 'JIRA', durationMs: 4000 });
    expect(answer.body.data).toEqual({ ...expected, integrationType: 'jira', durationMs: 4000 });
    expect(expected.parsedTask).toMatchObject({
      title: expect.stringMatching(/^Follow up on voice note [0-9a-f]{8}$/),
      description: 'Captured from a 4-second recording for Jira.',
      issueType: 'Task',
    });
  });

  it('answers a queued transcription instead when a test scripted one', async () => {
    const { token } = await t.admin.seedUser({ email: uniqueEmail('scripted'), password: 'pw' });
    await t.admin.queueTranscription('call mom', { title: '' });
    const body = form({ audio: webm(), integrationType: 'asana', duration: '2000' });
    expect((await t.api.post('/api/transcribe', { token, body })).body.data).toMatchObject({
      transcript: 'call mom',
      parsedTask: { title: '' },
    });
  });

  it.each([
    ['no audio part', { integrationType: 'asana', duration: '1000' }, 'Audio file is required'],
    [
      'audio sent as text',
      { audio: 'abc', integrationType: 'asana', duration: '1000' },
      'Audio file is required',
    ],
    [
      'audio of another type',
      { audio: webm(WEBM, 'audio/mp4'), integrationType: 'asana', duration: '1000' },
      'Audio must be audio/webm',
    ],
    [
      'an empty recording',
      { audio: webm(new Uint8Array()), integrationType: 'asana', duration: '1000' },
      'Audio file is empty',
    ],
    [
      'bytes that are not WebM',
      { audio: webm(new Uint8Array([1, 2, 3, 4])), integrationType: 'asana', duration: '1000' },
      'Audio is not a WebM file',
    ],
    ['no tool', { audio: webm(), duration: '1000' }, 'Integration type is required'],
    [
      'an unknown tool',
      { audio: webm(), integrationType: 'basecamp', duration: '1000' },
      'Integration type is required and must be enabled',
    ],
    ['no duration', { audio: webm(), integrationType: 'asana' }, 'Duration is required'],
    [
      'a duration in seconds',
      { audio: webm(), integrationType: 'asana', duration: '1.5' },
      'Duration must be a whole number of milliseconds',
    ],
    [
      'a recording past the limit',
      { audio: webm(), integrationType: 'asana', duration: '900000' },
      'Recording is longer than the 60-second limit',
    ],
  ])('refuses %s', async (_case, parts, message) => {
    const { token } = await t.admin.seedUser({ email: uniqueEmail('bad-upload'), password: 'pw' });
    const answer = await t.api.post('/api/transcribe', { token, body: form(parts) });
    expect(answer.status).toBe(400);
    expect(answer.body.error.message).toBe(message);
  });

  it('requires a session', async () => {
    const answer = await t.api.post('/api/transcribe', {
      body: form({ audio: webm(), integrationType: 'asana', duration: '1' }),
    });
    expect(answer.status).toBe(401);
  });
});
