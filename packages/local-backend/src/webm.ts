/**
 * Reads a WebM/Opus recording far enough to know what it is and how long it lasts: the EBML header's
 * DocType, the Opus track, and every block of that track with its timestamp and the length of its
 * Opus packets. Handles what the two recorders write: Chromium's MediaRecorder (segment and clusters
 * of unknown size, no duration) and the WebCodecs path muxed by mediabunny (sized elements).
 */

export interface WebmAudio {
  /**
   * Milliseconds of audio: from the start of the first block to the end of the last, or the sum of
   * the packets' lengths when that is longer (a muxer may stamp several packets with one time).
   */
  durationMs: number;
  /** Opus packets in the track. */
  packets: number;
  sampleRate: number | null;
  channels: number | null;
}

/** Why a file is refused: not a WebM file at all, or WebM without an Opus track in it. */
export type WebmProblem = 'not-webm' | 'not-opus' | 'damaged';

export class WebmError extends Error {
  constructor(
    readonly problem: WebmProblem,
    message: string,
  ) {
    super(message);
  }
}

const ID = {
  EBML: 0x1a45dfa3,
  DocType: 0x4282,
  Segment: 0x18538067,
  Info: 0x1549a966,
  TimecodeScale: 0x2ad7b1,
  Tracks: 0x1654ae6b,
  TrackEntry: 0xae,
  TrackNumber: 0xd7,
  CodecID: 0x86,
  Audio: 0xe1,
  SamplingFrequency: 0xb5,
  Channels: 0x9f,
  Cluster: 0x1f43b675,
  Timecode: 0xe7,
  SimpleBlock: 0xa3,
  BlockGroup: 0xa0,
  Block: 0xa1,
  Cues: 0x1c53bb6b,
  Tags: 0x1254c367,
  Chapters: 0x1043a770,
  Attachments: 0x1941a469,
  SeekHead: 0x114d9b74,
} as const;

/** Elements whose children are read. */
const CONTAINERS = new Set<number>([
  ID.EBML,
  ID.Segment,
  ID.Info,
  ID.Tracks,
  ID.TrackEntry,
  ID.Audio,
  ID.Cluster,
  ID.BlockGroup,
]);

/** Children of the segment: one of them ends a cluster of unknown size. */
const SEGMENT_CHILDREN = new Set<number>([
  ID.SeekHead,
  ID.Info,
  ID.Tracks,
  ID.Cluster,
  ID.Cues,
  ID.Tags,
  ID.Chapters,
  ID.Attachments,
]);

const DEFAULT_TIMECODE_SCALE_NS = 1_000_000;

interface Vint {
  value: number;
  length: number;
  unknown: boolean;
}

function damaged(where: number): WebmError {
  return new WebmError('damaged', `The WebM file is damaged near byte ${where}`);
}

/** An EBML variable-length integer; ids keep their length marker, sizes do not. */
function readVint(bytes: Uint8Array, at: number, keepMarker: boolean): Vint {
  const first = bytes[at];
  if (first === undefined || first === 0) throw damaged(at);
  let length = 1;
  while (!(first & (0x80 >> (length - 1)))) length++;
  if (at + length > bytes.length || (keepMarker && length > 4)) throw damaged(at);
  let value = keepMarker ? first : first & (0xff >> length);
  let allOnes = value === 0xff >> length;
  for (let i = 1; i < length; i++) {
    const byte = bytes[at + i] ?? 0; // within the bytes: checked above
    value = value * 256 + byte;
    allOnes &&= byte === 0xff;
  }
  return { value, length, unknown: !keepMarker && allOnes };
}

/** Milliseconds that one Opus packet holds, from its table-of-contents byte (RFC 6716, 3.1). */
export function opusPacketDurationMs(packet: Uint8Array): number {
  const toc = packet[0];
  if (toc === undefined) return 0;
  const config = toc >> 3;
  const durations = config < 12 ? [10, 20, 40, 60] : config < 16 ? [10, 20] : [2.5, 5, 10, 20];
  const frameMs = durations[config % durations.length] ?? 0;
  const code = toc & 3;
  const frames = code === 0 ? 1 : code < 3 ? 2 : (packet[1] ?? 0) & 0x3f;
  return frameMs * frames;
}

/**
 * The frames of a block's payload: one, or several when the block is laced (Matroska's Xiph, EBML
 * and fixed-size lacing).
 */
function blockFrames(bytes: Uint8Array, from: number, to: number, flags: number): Uint8Array[] {
  const lacing = (flags >> 1) & 3;
  if (lacing === 0) return [bytes.subarray(from, to)];
  const laces = from < to ? bytes[from] : undefined;
  if (laces === undefined) throw damaged(from);
  const count = laces + 1;
  let at = from + 1;
  const sizes: number[] = [];
  if (lacing === 1) {
    for (let i = 0; i < count - 1; i++) {
      let size = 0;
      let byte: number;
      do {
        byte = bytes[at++] ?? 0;
        size += byte;
      } while (byte === 255 && at < to);
      sizes.push(size);
    }
  } else if (lacing === 3) {
    const first = readVint(bytes, at, false);
    at += first.length;
    let size = first.value;
    sizes.push(size);
    for (let i = 1; i < count - 1; i++) {
      const diff = readVint(bytes, at, false);
      at += diff.length;
      size += diff.value - (2 ** (7 * diff.length - 1) - 1);
      sizes.push(size);
    }
  }
  const rest = to - at - sizes.reduce((sum, size) => sum + size, 0);
  if (lacing === 2) {
    if ((to - at) % count !== 0) throw damaged(from);
    sizes.push(...Array<number>(count).fill((to - at) / count));
  } else {
    if (rest < 0 || sizes.some((size) => size < 0)) throw damaged(from);
    sizes.push(rest);
  }
  return sizes.map((size) => {
    const frame = bytes.subarray(at, at + size);
    at += size;
    return frame;
  });
}

/** Throws a `WebmError` unless `bytes` is WebM with an Opus track holding at least one packet. */
export function readWebmAudio(bytes: Uint8Array): WebmAudio {
  if (bytes.length < 4 || new DataView(bytes.buffer, bytes.byteOffset, 4).getUint32(0) !== ID.EBML) {
    throw new WebmError('not-webm', 'The file does not start with an EBML header');
  }
  const view = new DataView(bytes.buffer, bytes.byteOffset, bytes.byteLength);
  const uint = (from: number, to: number) => bytes.subarray(from, to).reduce((value, byte) => value * 256 + byte, 0);
  const text = (from: number, to: number) => new TextDecoder().decode(bytes.subarray(from, to)).replace(/\0+$/, '');

  // Widened here: `walk` assigns it, which the checks after the walk cannot see.
  let docType = null as string | null;
  let timecodeScale = DEFAULT_TIMECODE_SCALE_NS;
  const tracks: {
    number: number | null;
    codecId: string | null;
    sampleRate: number | null;
    channels: number | null;
  }[] = [];
  let clusterTime = 0;
  let start = Infinity;
  let end = -Infinity;
  let packets = 0;
  let packetsMs = 0;
  const opusTrack = () => tracks.find((track) => track.codecId === 'A_OPUS');

  const readBlock = (from: number, to: number) => {
    const track = readVint(bytes, from, false);
    const header = from + track.length;
    if (header + 3 > to) throw damaged(from);
    const opus = opusTrack();
    if (opus?.number !== track.value) return;
    const relative = view.getInt16(header);
    const flags = view.getUint8(header + 2);
    // Timestamps are in units of the timecode scale (nanoseconds per unit).
    const startMs = ((clusterTime + relative) * timecodeScale) / 1e6;
    let lengthMs = 0;
    for (const frame of blockFrames(bytes, header + 3, to, flags)) {
      lengthMs += opusPacketDurationMs(frame);
      packets++;
    }
    packetsMs += lengthMs;
    start = Math.min(start, startMs);
    end = Math.max(end, startMs + lengthMs);
  };

  const walk = (from: number, to: number, parent: number | null) => {
    let at = from;
    while (at < to) {
      const id = readVint(bytes, at, true);
      // A cluster of unknown size ends where the next element of the segment begins.
      if (parent === ID.Cluster && SEGMENT_CHILDREN.has(id.value)) return at;
      const size = readVint(bytes, at + id.length, false);
      const body = at + id.length + size.length;
      const declaredEnd = size.unknown ? to : body + size.value;
      if (declaredEnd > to) {
        // A recording cut short in its media data still has every block before the cut.
        if (parent === ID.Cluster) return to;
        if (id.value !== ID.Cluster && id.value !== ID.Segment) throw damaged(at);
      }
      const elementEnd = Math.min(declaredEnd, to);
      if (size.unknown && !CONTAINERS.has(id.value)) throw damaged(at);
      if (id.value === ID.TrackEntry) tracks.push({ number: null, codecId: null, sampleRate: null, channels: null });
      const track = tracks.at(-1);
      if (CONTAINERS.has(id.value)) {
        if (id.value === ID.Segment && docType !== 'webm') {
          throw new WebmError('not-webm', `The file's DocType is ${JSON.stringify(docType ?? '')}, not "webm"`);
        }
        at = walk(body, elementEnd, id.value);
        if (!size.unknown) at = elementEnd;
        continue;
      }
      if (id.value === ID.DocType) docType = text(body, elementEnd);
      else if (id.value === ID.TimecodeScale) timecodeScale = uint(body, elementEnd);
      else if (id.value === ID.TrackNumber && track) track.number = uint(body, elementEnd);
      else if (id.value === ID.CodecID && track) track.codecId = text(body, elementEnd);
      else if (id.value === ID.Channels && track) track.channels = uint(body, elementEnd);
      else if (id.value === ID.SamplingFrequency && track) {
        track.sampleRate = size.value === 4 ? view.getFloat32(body) : view.getFloat64(body);
      } else if (id.value === ID.Timecode && parent === ID.Cluster) clusterTime = uint(body, elementEnd);
      else if (id.value === ID.SimpleBlock || id.value === ID.Block) readBlock(body, elementEnd);
      at = elementEnd;
    }
    return to;
  };
  walk(0, bytes.length, null);

  if (docType !== 'webm') {
    throw new WebmError('not-webm', `The file's DocType is ${JSON.stringify(docType ?? '')}, not "webm"`);
  }
  const opus = opusTrack();
  if (!opus) throw new WebmError('not-opus', 'The WebM file has no Opus track');
  if (packets === 0) throw new WebmError('not-opus', 'The Opus track holds no audio');
  return {
    durationMs: Math.round(Math.max(end - start, packetsMs)),
    packets,
    sampleRate: opus.sampleRate,
    channels: opus.channels,
  };
}
