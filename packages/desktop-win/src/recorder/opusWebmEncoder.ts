import { BufferTarget, EncodedAudioPacketSource, EncodedPacket, Output, WebMOutputFormat } from 'mediabunny';
import { RECORDING_MIME_TYPE } from './capture';
import { opusPacketMicros } from './opusPacket';

/** Plenty for speech that is only transcribed: a minute is about 240 KB. */
const BITRATE = 32_000;

export function opusConfig(sampleRate: number): AudioEncoderConfig {
  return { codec: 'opus', sampleRate, numberOfChannels: 1, bitrate: BITRATE };
}

/** Mono samples in, one WebM/Opus file out: WebCodecs encodes, mediabunny writes the container. */
export interface OpusWebmEncoder {
  /** Encodes the samples that follow the previous ones without a gap. */
  encode(samples: Float32Array<ArrayBuffer>): void;
  /** Encodes what is still pending and returns the finished file; null when no audio was encoded. */
  finish(): Promise<Blob | null>;
  /** Drops everything; no file follows. */
  close(): void;
}

/** `onError` reports a failure of the encoder or the muxer while samples are being fed. */
export async function createOpusWebmEncoder(
  sampleRate: number,
  onError: (error: unknown) => void,
): Promise<OpusWebmEncoder> {
  const target = new BufferTarget();
  const output = new Output({ format: new WebMOutputFormat(), target });
  const track = new EncodedAudioPacketSource('opus');
  output.addAudioTrack(track);
  await output.start();

  let failed = false;
  const fail = (error: unknown) => {
    if (failed) return;
    failed = true;
    onError(error);
  };
  // Packets enter the muxer one at a time, in the encoder's order, honouring its back-pressure.
  let muxed = Promise.resolve();
  let packets = 0;
  let writtenMicros = 0;
  const encoder = new AudioEncoder({
    output: (chunk, meta) => {
      packets++;
      const data = new Uint8Array(chunk.byteLength);
      chunk.copyTo(data);
      // Each packet is placed where the packets before it end: WebKitGTK stamps every packet of one
      // input batch with the batch's start, which would stack five packets on one time.
      const micros = opusPacketMicros(data) || (chunk.duration ?? 0);
      const packet = new EncodedPacket(data, chunk.type, writtenMicros / 1e6, micros / 1e6);
      writtenMicros += micros;
      muxed = muxed.then(() => track.add(packet, meta));
      muxed.catch(fail);
    },
    error: fail,
  });
  encoder.configure(opusConfig(sampleRate));

  let frames = 0;
  return {
    encode(samples) {
      if (failed) return;
      const data = new AudioData({
        format: 'f32-planar',
        sampleRate,
        numberOfChannels: 1,
        numberOfFrames: samples.length,
        timestamp: Math.round((frames * 1_000_000) / sampleRate),
        data: samples,
      });
      frames += samples.length;
      try {
        encoder.encode(data);
      } catch (error) {
        fail(error);
      } finally {
        data.close();
      }
    },
    async finish() {
      await encoder.flush();
      await muxed;
      encoder.close();
      // Without packets the muxer would still write a header: a file without any sound.
      if (packets === 0) return null;
      await output.finalize();
      if (!target.buffer) throw new Error('The WebM muxer produced no file');
      return new Blob([target.buffer], { type: RECORDING_MIME_TYPE });
    },
    close() {
      if (encoder.state !== 'closed') encoder.close();
      if (output.state === 'started') void output.cancel().catch(() => undefined);
    },
  };
}
