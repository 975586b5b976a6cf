import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import type { AudioCaptureEvents } from './capture';
import type { OpusWebmEncoder } from './opusWebmEncoder';
import type { PcmTap } from './pcmTap';
import { createWebCodecsCapture } from './webCodecsCapture';

// The audio graph and the encoder have real-browser coverage (e2e/recorder); here they are stand-ins,
// so the capture's own rules can be driven step by step.
const parts = vi.hoisted(() => ({
  openPcmTap: vi.fn(),
  createOpusWebmEncoder: vi.fn(),
}));
vi.mock('./pcmTap', () => ({ openPcmTap: parts.openPcmTap }));
vi.mock('./opusWebmEncoder', () => ({
  opusConfig: (sampleRate: number) => ({ codec: 'opus', sampleRate, numberOfChannels: 1 }),
  createOpusWebmEncoder: parts.createOpusWebmEncoder,
}));

const FILE = new Blob(['webm'], { type: 'audio/webm' });

function fakeTap() {
  let deliver: ((samples: Float32Array<ArrayBuffer>) => void) | null = null;
  let answerFlush: () => void = () => undefined;
  const tap = {
    sampleRate: 48_000,
    start: vi.fn((onBatch: (samples: Float32Array<ArrayBuffer>) => void) => {
      deliver = onBatch;
      return Promise.resolve();
    }),
    flush: vi.fn(() => new Promise<void>((resolve) => (answerFlush = resolve))),
    close: vi.fn(),
  } satisfies PcmTap;
  return {
    tap,
    batch: (samples: Float32Array<ArrayBuffer>) => deliver?.(samples),
    answerFlush: () => answerFlush(),
  };
}

function fakeEncoder(file: Blob | null = FILE) {
  return {
    encode: vi.fn(),
    finish: vi.fn(async () => file),
    close: vi.fn(),
  } satisfies OpusWebmEncoder;
}

let consoleError: ReturnType<typeof vi.spyOn>;
let consoleWarn: ReturnType<typeof vi.spyOn>;
beforeEach(() => {
  vi.stubGlobal('AudioEncoder', { isConfigSupported: async () => ({ supported: true }) });
  consoleError = vi.spyOn(console, 'error').mockImplementation(() => undefined);
  consoleWarn = vi.spyOn(console, 'warn').mockImplementation(() => undefined);
});
afterEach(() => {
  vi.unstubAllGlobals();
  vi.restoreAllMocks();
  parts.openPcmTap.mockReset();
  parts.createOpusWebmEncoder.mockReset();
});

async function setUp(encoder = fakeEncoder()) {
  const tap = fakeTap();
  parts.openPcmTap.mockResolvedValue(tap.tap);
  let reportError: (error: unknown) => void = () => undefined;
  parts.createOpusWebmEncoder.mockImplementation(async (_rate: number, onError: (error: unknown) => void) => {
    reportError = onError;
    return encoder;
  });
  const log: string[] = [];
  tap.tap.close.mockImplementation(() => log.push('tap released'));
  encoder.close.mockImplementation(() => log.push('encoder released'));
  const events: AudioCaptureEvents = {
    onChunk: (chunk) => log.push(`chunk ${chunk.size}`),
    onStop: () => log.push('stop'),
  };
  const capture = await createWebCodecsCapture({} as MediaStream, events);
  return { capture, tap, encoder, log, reportError: (error: unknown) => reportError(error) };
}

const settle = () => new Promise((resolve) => setTimeout(resolve, 0));

describe('createWebCodecsCapture', () => {
  it.each([
    ['WebCodecs is missing', undefined],
    ['Opus cannot be encoded', { isConfigSupported: async () => ({ supported: false }) }],
  ])('refuses when %s, before touching the microphone', async (_case, encoderClass) => {
    vi.stubGlobal('AudioEncoder', encoderClass);
    await expect(createWebCodecsCapture({} as MediaStream, { onChunk: vi.fn(), onStop: vi.fn() })).rejects.toThrow(
      'This webview can record neither audio/webm nor Opus',
    );
    expect(parts.openPcmTap).not.toHaveBeenCalled();
  });

  it('releases the audio thread when the encoder cannot be set up', async () => {
    const { tap } = fakeTap();
    parts.openPcmTap.mockResolvedValue(tap);
    parts.createOpusWebmEncoder.mockRejectedValue(new Error('no muxer'));
    await expect(createWebCodecsCapture({} as MediaStream, { onChunk: vi.fn(), onStop: vi.fn() })).rejects.toThrow(
      'no muxer',
    );
    expect(tap.close).toHaveBeenCalledOnce();
  });

  it('feeds the samples to the encoder; at the stop takes the tail, hands over the file, reports the stop, then releases', async () => {
    const { capture, tap, encoder, log } = await setUp();
    expect(capture.recording).toBe(false);
    await capture.start();
    expect(capture.recording).toBe(true);
    const samples = new Float32Array(4800);
    tap.batch(samples);
    expect(encoder.encode).toHaveBeenCalledWith(samples);

    capture.stop();
    expect(capture.recording).toBe(false);
    await settle();
    expect(encoder.finish).not.toHaveBeenCalled(); // the audio thread still holds the tail
    tap.answerFlush();
    await settle();

    // Nothing is torn down before the recording is with its owner.
    expect(log).toEqual([`chunk ${FILE.size}`, 'stop', 'tap released', 'encoder released']);
  });

  it('ends with the stop alone when nothing was encoded', async () => {
    const { capture, tap, log } = await setUp(fakeEncoder(null));
    await capture.start();
    capture.stop();
    tap.answerFlush();
    await settle();

    expect(log).toEqual(['stop', 'tap released', 'encoder released']);
    expect(consoleWarn).toHaveBeenCalledWith('[recorder] The recording holds no audio');
  });

  it.each([
    [
      'the encoder fails while recording',
      async ({ reportError }: Awaited<ReturnType<typeof setUp>>, failure: Error) => reportError(failure),
    ],
    [
      'the file cannot be finished',
      async ({ capture, tap, encoder }: Awaited<ReturnType<typeof setUp>>, failure: Error) => {
        encoder.finish.mockRejectedValue(failure);
        capture.stop();
        tap.answerFlush();
        await settle();
      },
    ],
  ])('when %s, logs it and ends without a file', async (_case, breakIt) => {
    const setup = await setUp();
    await setup.capture.start();
    const failure = new Error('broken');
    await breakIt(setup, failure);
    setup.reportError(new Error('again')); // a second report changes nothing

    expect(consoleError).toHaveBeenCalledExactlyOnceWith('[recorder] Opus recording failed:', failure);
    expect(setup.log).toEqual(['stop', 'tap released', 'encoder released']);
    expect(setup.capture.recording).toBe(false);
  });

  it('discard releases everything and reports nothing, even while a stop is under way', async () => {
    const { capture, tap, log } = await setUp();
    await capture.start();
    capture.stop();
    capture.discard();
    tap.answerFlush();
    await settle();

    expect(log).toEqual(['tap released', 'encoder released']);
  });
});
