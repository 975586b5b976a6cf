/** A spoken sentence for Chromium's fake microphone, made at test time with espeak-ng and sox. */
import { execFile } from 'node:child_process';
import { mkdtemp, rm } from 'node:fs/promises';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { promisify } from 'node:util';

const run = promisify(execFile);

export interface Speech {
  /** 48 kHz mono 16-bit WAV, which the fake microphone plays in a loop. */
  wav: string;
  remove(): Promise<void>;
}

export async function spokenWav(sentence: string): Promise<Speech> {
  const dir = await mkdtemp(join(tmpdir(), 'quorvane-speech-'));
  const raw = join(dir, 'raw.wav');
  const wav = join(dir, 'speech.wav');
  await run('espeak-ng', ['-w', raw, sentence]);
  await run('sox', [raw, '-r', '48000', '-c', '1', '-b', '16', wav, 'pad', '0.3', '0.5']);
  return { wav, remove: () => rm(dir, { recursive: true, force: true }) };
}
