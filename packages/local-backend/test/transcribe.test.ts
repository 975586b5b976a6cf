import { readFile } from 'node:fs/promises';
import { beforeAll, describe, expect, it } from 'vitest';
import { transcribe } from '../src/index.js';
import { uniqueEmail, useBackend } from './support.js';
import { muxOpusWebm } from './webmFiles.js';

const t = useBackend();

/** A four-second recording as the client's WebCodecs path writes it. */
let WEBM: Uint8Array<ArrayBuffer>;
beforeAll(async () => {
  WEBM = new Uint8Array(await muxOpusWebm(4000));
});

const fixture = async (name: string) => new Uint8Array(await readFile(new URL(`./fixtures/${name}`, import.meta.url)));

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
  it('answers a transcript and parsed task that follow from the length of the audio itself', async () => {
    const { token } = await t.admin.seedUser({ email: uniqueEmail('voice'), password: 'pw' });
    // The form's duration is the client's whole-second clock; the answer follows the audio.
    const answer = await t.api.post('/api/transcribe', {
      token,
      body: form({ audio: webm(), integrationType: 'jira', duration: '3000' }),
    });
    expect(answer.status).toBe(200);
    const expected = transcribe({ audioMs: 4000, integrationType: 'JIRA' });
    expect(answer.body.data).toEqual({ ...expected, integrationType: 'jira', durationMs: 3000 });
    expect(expected).toEqual({
      transcript: 'Plan the team lunch, please. This note is 4.0 seconds long.',
      parsedTask: {
        title: 'Plan the team lunch (4.0 s)',
        description: 'Captured from a 4.0-second recording for Jira.',
        priority: 'medium',
        tags: ['voice-note'],
        subtasks: ['Listen to the recording', 'Write down the next step'],
        issueType: 'Task',
      },
    });
  });

  it("tells two of Chromium's own recordings apart by their length, whatever duration the form claims", async () => {
    const { token } = await t.admin.seedUser({ email: uniqueEmail('two-takes'), password: 'pw' });
    const send = async (name: string) => {
      const body = form({ audio: webm(await fixture(name)), integrationType: 'asana', duration: '2000' });
      const answer = await t.api.post('/api/transcribe', { token, body });
      expect(answer.status).toBe(200);
      return answer.body.data.parsedTask.title as string;
    };
    expect(await send('chromium-1500ms.webm')).toBe(
      transcribe({ audioMs: 1500, integrationType: 'ASANA' }).parsedTask.title,
    );
    expect(await send('chromium-3200ms.webm')).toBe(
      transcribe({ audioMs: 3180, integrationType: 'ASANA' }).parsedTask.title,
    );
    expect(await send('chromium-1500ms.webm')).not.toBe(await send('chromium-3200ms.webm'));
  });

  it('answers 413 for audio longer than the limit, even when the form claims less', async () => {
    const { token } = await t.admin.seedUser({ email: uniqueEmail('long'), password: 'pw' });
    const long = await muxOpusWebm(70_000);
    const answer = await t.api.post('/api/transcribe', {
      token,
      body: form({ audio: webm(long), integrationType: 'asana', duration: '60000' }),
    });
    expect(answer.status).toBe(413);
    expect(answer.body.error).toMatchObject({
      code: 'RECORDING_TOO_LONG',
      message: 'Recording is longer than the 60-second limit',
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
    ['audio sent as text', { audio: 'abc', integrationType: 'asana', duration: '1000' }, 'Audio file is required'],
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
    [
      'WebM without Opus audio',
      {
        audio: webm(new Uint8Array([0x1a, 0x45, 0xdf, 0xa3, 0x87, 0x42, 0x82, 0x84, 0x77, 0x65, 0x62, 0x6d])),
        integrationType: 'asana',
        duration: '1000',
      },
      'Audio is not Opus-encoded WebM',
    ],
    [
      'a WebM file cut in its header',
      { audio: webm(new Uint8Array([0x1a, 0x45, 0xdf, 0xa3, 0x9f, 0x42])), integrationType: 'asana', duration: '1000' },
      'Audio file is damaged',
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
