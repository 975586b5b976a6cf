import { readFile } from 'node:fs/promises';
import { describe, expect, it } from 'vitest';
import { opusPacketDurationMs, readWebmAudio, WebmError } from '../src/webm.js';
import { muxOpusWebm } from './webmFiles.js';

const fixture = async (name: string) => new Uint8Array(await readFile(new URL(`./fixtures/${name}`, import.meta.url)));

const ID = { EBML: 0x1a45dfa3, Segment: 0x18538067, Cluster: 0x1f43b675, Tracks: 0x1654ae6b } as const;

function vintLength(first: number): number {
  let length = 1;
  while (!(first & (0x80 >> (length - 1)))) length++;
  return length;
}

/** Offsets of every element with one of `ids`, found by scanning for the id's bytes (enough for these files). */
function offsetsOf(bytes: Uint8Array, id: number): number[] {
  const pattern = [(id >>> 24) & 0xff, (id >>> 16) & 0xff, (id >>> 8) & 0xff, id & 0xff];
  const found: number[] = [];
  for (let i = 0; i + 4 <= bytes.length; i++) if (pattern.every((byte, k) => bytes[i + k] === byte)) found.push(i);
  return found;
}

/** The same file as a live recorder streams it: the segment and every cluster of unknown size. */
function withUnknownSizes(source: Uint8Array): Uint8Array {
  const bytes = source.slice();
  for (const at of [...offsetsOf(bytes, ID.Segment), ...offsetsOf(bytes, ID.Cluster)]) {
    const length = vintLength(bytes[at + 4]!);
    bytes[at + 4] = 0xff >> (length - 1);
    bytes.fill(0xff, at + 5, at + 4 + length);
  }
  return bytes;
}

/** One EBML element: id bytes, a size (two bytes, or unknown) and the body. */
function element(id: number[], body: number[], unknownSize = false): number[] {
  if (unknownSize) return [...id, 0x01, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, ...body];
  return [...id, 0x40 | (body.length >> 8), body.length & 0xff, ...body];
}
const ascii = (text: string) => [...new TextEncoder().encode(text)];

/**
 * A minimal streamed WebM by hand: segment and cluster of unknown size, a millisecond timecode scale
 * and blocks whose payloads are laced, which our muxer never writes but the format allows.
 */
function lacedWebm(): Uint8Array {
  const frame = (length: number) => [0xf8, ...Array<number>(length - 1).fill(0)]; // 20 ms each
  const simpleBlock = (relative: number, lacing: number, lace: number[], frames: number[][]) =>
    element([0xa3], [0x81, relative >> 8, relative & 0xff, 0x80 | (lacing << 1), ...lace, ...frames.flat()]);
  return new Uint8Array([
    ...element([0x1a, 0x45, 0xdf, 0xa3], element([0x42, 0x82], ascii('webm'))),
    ...element(
      [0x18, 0x53, 0x80, 0x67],
      [
        ...element([0x15, 0x49, 0xa9, 0x66], element([0x2a, 0xd7, 0xb1], [0x0f, 0x42, 0x40])),
        ...element(
          [0x16, 0x54, 0xae, 0x6b],
          element([0xae], [...element([0xd7], [1]), ...element([0x86], ascii('A_OPUS'))]),
        ),
        ...element(
          [0x1f, 0x43, 0xb6, 0x75],
          [
            ...element([0xe7], [0]),
            // Xiph lacing: three frames, the first two sized 300 (255 + 45) and 2, the last the rest.
            ...simpleBlock(0, 1, [2, 255, 45, 2], [frame(300), frame(2), frame(5)]),
            // Fixed-size lacing: two frames of 4 bytes.
            ...simpleBlock(60, 2, [1], [frame(4), frame(4)]),
            // EBML lacing: three frames sized 3, 3 + 2 = 5, and the rest.
            ...simpleBlock(100, 3, [2, 0x83, 0xc1], [frame(3), frame(5), frame(2)]),
          ],
          true,
        ),
      ],
      true,
    ),
  ]);
}

function problemOf(bytes: Uint8Array): string {
  try {
    readWebmAudio(bytes);
    return 'none';
  } catch (error) {
    if (error instanceof WebmError) return error.problem;
    throw error;
  }
}

describe('readWebmAudio', () => {
  it.each([
    ['one packet', 20, 20, [0xf8, 0xff, 0xfe]],
    ['a short take', 1000, 20, [0xf8, 0xff, 0xfe]],
    ['a long take', 60_000, 20, [0xf8, 0xff, 0xfe]],
    ['60 ms packets (CELT 20 ms, three frames counted in the second byte)', 2400, 60, [0xfb, 0x03, 0]],
    ['40 ms SILK packets', 1200, 40, [0x10, 0]],
    ['two 10 ms frames per packet', 500, 20, [0x01, 0, 0]],
  ])('measures the WebM our muxer writes: %s', async (_case, durationMs, packetMs, packet) => {
    const file = await muxOpusWebm(durationMs, { packetMs, packet });
    expect(readWebmAudio(file)).toEqual({
      durationMs,
      packets: durationMs / packetMs,
      sampleRate: 48_000,
      channels: 1,
    });
  });

  it.each([
    ['chromium-1500ms.webm', 1500, 25],
    ['chromium-3200ms.webm', 3180, 53],
  ])("measures Chromium's own recording %s, also as streamed with unknown sizes", async (name, durationMs, packets) => {
    const file = await fixture(name);
    const expected = { durationMs, packets, sampleRate: 48_000, channels: 1 };
    expect(readWebmAudio(file)).toEqual(expected);
    expect(readWebmAudio(withUnknownSizes(file))).toEqual(expected);
  });

  it.each([
    ['webkit-1500ms.webm', 1500, 75],
    ['webkit-2500ms.webm', 2500, 125],
  ])(
    "measures the program's own recording %s, whose muxer stamps each batch's packets with one time",
    async (name, durationMs, packets) => {
      // The blocks' times alone end 80 ms early: five 20 ms packets share each 100 ms batch's time.
      expect(readWebmAudio(await fixture(name))).toEqual({ durationMs, packets, sampleRate: 48_000, channels: 1 });
    },
  );

  it('reads laced blocks in a streamed file of unknown sizes', () => {
    // The last block starts at 100 ms and holds three 20 ms frames.
    expect(readWebmAudio(lacedWebm())).toEqual({ durationMs: 160, packets: 8, sampleRate: null, channels: null });
  });

  it('keeps every block before the cut of a recording that ends early', async () => {
    const file = await muxOpusWebm(2000);
    const clusters = offsetsOf(file, ID.Cluster);
    const cut = file.subarray(0, clusters[0]! + 200);
    const { durationMs } = readWebmAudio(cut);
    expect(durationMs).toBeGreaterThan(0);
    expect(durationMs).toBeLessThan(2000);
  });

  it('refuses what is not WebM with Opus in it', async () => {
    const good = await muxOpusWebm(1000);
    const otherCodec = good.slice();
    otherCodec.set(new TextEncoder().encode('A_VORB'), new TextDecoder('latin1').decode(good).indexOf('A_OPUS'));
    const headerOnly = good.subarray(0, offsetsOf(good, ID.Cluster)[0]);
    const cutInTracks = good.subarray(0, offsetsOf(good, ID.Tracks).at(-1)! + 12);

    expect(
      Object.fromEntries(
        Object.entries({
          'random bytes': new Uint8Array([1, 2, 3, 4, 5, 6]),
          'an MP4 file': new Uint8Array([0, 0, 0, 0x20, 0x66, 0x74, 0x79, 0x70, 0x69, 0x73, 0x6f, 0x6d]),
          'an EBML header alone': good.subarray(0, 4),
          'a Matroska DocType': await muxOpusWebm(1000, { container: 'matroska' }),
          'another codec': otherCodec,
          'tracks without blocks': headerOnly,
          'a file cut in its track list': cutInTracks,
        }).map(([name, bytes]) => [name, problemOf(bytes)]),
      ),
    ).toEqual({
      'random bytes': 'not-webm',
      'an MP4 file': 'not-webm',
      'an EBML header alone': 'damaged',
      'a Matroska DocType': 'not-webm',
      'another codec': 'not-opus',
      'tracks without blocks': 'not-opus',
      'a file cut in its track list': 'damaged',
    });
  });
});

describe('opusPacketDurationMs', () => {
  it.each([
    ['SILK 10 ms', [0x00], 10],
    ['SILK 60 ms', [0x18], 60],
    ['hybrid 20 ms', [0x68], 20],
    ['CELT 2.5 ms', [0x80], 2.5],
    ['CELT 20 ms, two equal frames', [0xf9], 40],
    ['CELT 20 ms, two different frames', [0xfa], 40],
    ['CELT 20 ms, three frames counted', [0xfb, 0x03], 60],
    ['an empty packet', [], 0],
  ])('%s', (_case, packet, ms) => {
    expect(opusPacketDurationMs(new Uint8Array(packet))).toBe(ms);
  });
});
