/**
 * WebM/Opus files written by the same muxer the client's recorder uses (mediabunny), from Opus
 * packets whose table-of-contents byte says how long each is. The payload is silence-sized filler:
 * only the container and the packet lengths matter to the stand-in.
 */
import {
  BufferTarget,
  EncodedAudioPacketSource,
  EncodedPacket,
  MkvOutputFormat,
  Output,
  WebMOutputFormat,
} from 'mediabunny';

/** CELT fullband, one 20 ms frame (RFC 6716 configuration 31, code 0), as the encoder gives for silence. */
export const OPUS_20MS_PACKET = [0xf8, 0xff, 0xfe];

export async function muxOpusWebm(
  durationMs: number,
  {
    packetMs = 20,
    packet = OPUS_20MS_PACKET,
    container = 'webm',
  }: { packetMs?: number; packet?: number[]; container?: 'webm' | 'matroska' } = {},
): Promise<Uint8Array> {
  const target = new BufferTarget();
  const format = container === 'webm' ? new WebMOutputFormat() : new MkvOutputFormat();
  const output = new Output({ format, target });
  const track = new EncodedAudioPacketSource('opus');
  output.addAudioTrack(track);
  await output.start();
  const count = Math.round(durationMs / packetMs);
  for (let i = 0; i < count; i++) {
    const encoded = new EncodedPacket(new Uint8Array(packet), 'key', (i * packetMs) / 1000, packetMs / 1000);
    await track.add(
      encoded,
      i === 0 ? { decoderConfig: { codec: 'opus', sampleRate: 48_000, numberOfChannels: 1 } } : undefined,
    );
  }
  await output.finalize();
  return new Uint8Array(target.buffer!);
}
