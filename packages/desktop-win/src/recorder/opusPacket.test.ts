import { describe, expect, it } from 'vitest';
import { opusPacketMicros } from './opusPacket';

describe('opusPacketMicros', () => {
  it.each([
    ['CELT full band, 20 ms, one frame', [0xfc], 20_000],
    ['CELT, 2.5 ms', [0x80], 2_500],
    ['SILK, 60 ms', [0x18], 60_000],
    ['hybrid, 10 ms', [0x60], 10_000],
    ['two equal frames of 20 ms', [0xfd], 40_000],
    ['two different frames of 10 ms', [0x62], 20_000],
    ['code 3 with three 20 ms frames', [0xff, 0x03], 60_000],
    ['code 3 without its count byte', [0xff], 0],
    ['an empty packet', [], 0],
  ])('%s', (_name, bytes, micros) => {
    expect(opusPacketMicros(new Uint8Array(bytes))).toBe(micros);
  });
});
