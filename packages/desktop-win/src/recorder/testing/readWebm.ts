/**
 * Reads from a WebM file what proves its kind: the EBML header's DocType and, per track, the codec,
 * channel count and sampling rate. Walks only the elements on the way there.
 */
export interface WebmSummary {
  docType: string | null;
  tracks: { codecId: string | null; channels: number | null; samplingFrequency: number | null }[];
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
  Cluster: 0x1f43b675,
} as const;

const DESCEND = new Set<number>([ID.EBML, ID.Segment, ID.Tracks, ID.TrackEntry, ID.Audio]);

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
  const summary: WebmSummary = { docType: null, tracks: [] };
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
      if (id.value === ID.Cluster) return; // media data: the headers are all read by now
      if (id.value === ID.TrackEntry) summary.tracks.push({ codecId: null, channels: null, samplingFrequency: null });
      const track = summary.tracks.at(-1);
      if (DESCEND.has(id.value)) walk(body, end);
      else if (size.unknown) return;
      else if (id.value === ID.DocType) summary.docType = text(body, end);
      else if (id.value === ID.CodecID && track) track.codecId = text(body, end);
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
