/**
 * Reads from a WebM file what proves its kind: the EBML header's DocType and, per track, the codec,
 * channel count and sampling rate; and when each block starts. Walks only the elements on the way.
 */
export interface WebmSummary {
  docType: string | null;
  tracks: { codecId: string | null; channels: number | null; samplingFrequency: number | null }[];
  /** Each block's start in milliseconds, in file order. */
  blockStartsMs: number[];
}

const ID = {
  EBML: 0x1a45dfa3,
  DocType: 0x4282,
  Segment: 0x18538067,
  Tracks: 0x1654ae6b,
  TrackEntry: 0xae,
  CodecID: 0x86,
  Audio: 0xe1,
  SamplingFrequency: 0xb5,
  Channels: 0x9f,
  Info: 0x1549a966,
  TimecodeScale: 0x2ad7b1,
  Cluster: 0x1f43b675,
  Timecode: 0xe7,
  SimpleBlock: 0xa3,
  BlockGroup: 0xa0,
  Block: 0xa1,
} as const;

const DESCEND = new Set<number>([
  ID.EBML,
  ID.Segment,
  ID.Tracks,
  ID.TrackEntry,
  ID.Audio,
  ID.Info,
  ID.Cluster,
  ID.BlockGroup,
]);
/** Matroska's default: timestamps count milliseconds. */
const DEFAULT_TIMECODE_SCALE_NS = 1_000_000;

/** An EBML variable-length integer; ids keep their length marker, sizes do not. */
function readVint(bytes: Uint8Array, at: number, keepMarker: boolean) {
  const first = bytes[at];
  if (first === undefined || first === 0) throw new Error(`No EBML number at byte ${at}`);
  let length = 1;
  while (!(first & (0x80 >> (length - 1)))) length++;
  let value = keepMarker ? first : first & (0xff >> length);
  for (let i = 1; i < length; i++) value = value * 256 + (bytes[at + i] ?? 0);
  const unknown = !keepMarker && value === 2 ** (7 * length) - 1;
  return { value, length, unknown };
}

export function readWebm(bytes: Uint8Array): WebmSummary {
  const summary: WebmSummary = { docType: null, tracks: [], blockStartsMs: [] };
  let timecodeScale = DEFAULT_TIMECODE_SCALE_NS;
  let clusterTime = 0;
  const view = new DataView(bytes.buffer, bytes.byteOffset, bytes.byteLength);
  const text = (from: number, to: number) => new TextDecoder().decode(bytes.subarray(from, to)).replace(/\0+$/, '');
  const uint = (from: number, to: number) => bytes.subarray(from, to).reduce((value, byte) => value * 256 + byte, 0);

  const walk = (from: number, to: number) => {
    let at = from;
    while (at < to) {
      const id = readVint(bytes, at, true);
      const size = readVint(bytes, at + id.length, false);
      const body = at + id.length + size.length;
      const end = size.unknown ? to : body + size.value;
      if (id.value === ID.TrackEntry) summary.tracks.push({ codecId: null, channels: null, samplingFrequency: null });
      const track = summary.tracks.at(-1);
      if (DESCEND.has(id.value)) walk(body, end);
      else if (size.unknown) return;
      else if (id.value === ID.DocType) summary.docType = text(body, end);
      else if (id.value === ID.TimecodeScale) timecodeScale = uint(body, end);
      else if (id.value === ID.Timecode) clusterTime = uint(body, end);
      else if (id.value === ID.SimpleBlock || id.value === ID.Block) {
        const trackNumber = readVint(bytes, body, false);
        const relative = view.getInt16(body + trackNumber.length);
        summary.blockStartsMs.push(((clusterTime + relative) * timecodeScale) / 1e6);
      } else if (id.value === ID.CodecID && track) track.codecId = text(body, end);
      else if (id.value === ID.Channels && track) track.channels = uint(body, end);
      else if (id.value === ID.SamplingFrequency && track) {
        track.samplingFrequency = size.value === 4 ? view.getFloat32(body) : view.getFloat64(body);
      }
      at = end;
    }
  };
  walk(0, bytes.length);
  return summary;
}
