import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { createOpusWebmEncoder } from './opusWebmEncoder';
import { FakeAudioEncoder, installFakeWebCodecs } from './testing/fakeWebCodecs';
import { readWebm } from './testing/readWebm';

beforeEach(installFakeWebCodecs);
afterEach(() => vi.unstubAllGlobals());

const batch = (frames: number) => new Float32Array(frames);

function encoderOf(index = 0): FakeAudioEncoder {
  const encoder = FakeAudioEncoder.instances[index];
  if (!encoder) throw new Error('no encoder was created');
  return encoder;
}

describe('createOpusWebmEncoder', () => {
  it('encodes mono Opus at 48 kHz with gapless timestamps and writes one WebM file with its track', async () => {
    const encoder = await createOpusWebmEncoder(48_000, vi.fn());
    encoder.encode(batch(4800));
    encoder.encode(batch(4800));
    encoder.encode(batch(960));
    const file = await encoder.finish();

    expect(encoderOf().config).toEqual({ codec: 'opus', sampleRate: 48_000, numberOfChannels: 1, bitrate: 32_000 });
    expect(encoderOf().fed).toEqual([
      [0, 4800],
      [100_000, 4800],
      [200_000, 960],
    ]);
    expect(file?.type).toBe('audio/webm');
    const bytes = new Uint8Array(await file!.arrayBuffer());
    expect([...bytes.subarray(0, 4)]).toEqual([0x1a, 0x45, 0xdf, 0xa3]);
    expect(readWebm(bytes)).toEqual({
      docType: 'webm',
      tracks: [{ codecId: 'A_OPUS', channels: 1, samplingFrequency: 48_000 }],
      blockStartsMs: Array.from({ length: 11 }, (_, index) => index * 20),
    });
  });

  it('places each packet where the one before it ends, also when the engine stamps a batch with one time', async () => {
    FakeAudioEncoder.stampsAtBatchStart = true;
    const encoder = await createOpusWebmEncoder(48_000, vi.fn());
    encoder.encode(batch(4800));
    encoder.encode(batch(4800));
    const file = await encoder.finish();
    const { blockStartsMs } = readWebm(new Uint8Array(await file!.arrayBuffer()));
    expect(blockStartsMs).toEqual([0, 20, 40, 60, 80, 100, 120, 140, 160, 180]);
  });

  it('gives no file when no audio was encoded, rather than a header without sound', async () => {
    const encoder = await createOpusWebmEncoder(48_000, vi.fn());
    expect(await encoder.finish()).toBeNull();
  });

  it('reports an encoder failure once, stops feeding it and fails the finish', async () => {
    const onError = vi.fn();
    const encoder = await createOpusWebmEncoder(48_000, onError);
    encoder.encode(batch(4800));
    const failure = new DOMException('encoder crashed', 'EncodingError');
    encoderOf().fail(failure);
    encoder.encode(batch(4800));

    expect(onError).toHaveBeenCalledExactlyOnceWith(failure);
    expect(encoderOf().fed).toHaveLength(1);
    await expect(encoder.finish()).rejects.toThrow();
  });
});
