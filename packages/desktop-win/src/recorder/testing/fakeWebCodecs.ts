/** Stand-ins for WebCodecs' audio classes, for feeding the real muxer in jsdom. */
import { vi } from 'vitest';

/** One 20 ms Opus frame's table-of-contents byte (full band, 20 ms, one frame) and some payload. */
const OPUS_PACKET = [0xfc, 0x01, 0x02, 0x03];
const PACKET_FRAMES = 960;
const PACKET_MICROS = 20_000;
const OPUS_DECODER_CONFIG = { codec: 'opus', sampleRate: 48_000, numberOfChannels: 1 };

class FakeAudioData {
  readonly timestamp: number;
  readonly numberOfFrames: number;
  readonly sampleRate: number;
  constructor(init: AudioDataInit) {
    this.timestamp = init.timestamp;
    this.numberOfFrames = init.numberOfFrames;
    this.sampleRate = init.sampleRate;
  }
  close() {
    // Holds no samples to free.
  }
}

class FakeEncodedAudioChunk {
  readonly type: EncodedAudioChunkType;
  readonly timestamp: number;
  readonly duration: number;
  readonly byteLength: number;
  private readonly data: Uint8Array;
  constructor(init: { type: EncodedAudioChunkType; timestamp: number; duration: number; data: Uint8Array }) {
    this.type = init.type;
    this.timestamp = init.timestamp;
    this.duration = init.duration;
    this.data = init.data;
    this.byteLength = init.data.byteLength;
  }
  copyTo(target: Uint8Array) {
    target.set(this.data);
  }
}

/** Encodes each AudioData into one packet at once; `fail` plays an encoder error. */
export class FakeAudioEncoder {
  static instances: FakeAudioEncoder[] = [];
  /** Whether every packet of one input batch carries the batch's start time. */
  static stampsAtBatchStart = false;
  private emitted = 0;
  static isConfigSupported = async (config: AudioEncoderConfig) => ({ supported: config.codec === 'opus', config });
  state: CodecState = 'unconfigured';
  config: AudioEncoderConfig | null = null;
  /** What was fed, as (timestamp µs, frames). */
  fed: [number, number][] = [];

  constructor(private readonly init: AudioEncoderInit) {
    FakeAudioEncoder.instances.push(this);
  }

  configure(config: AudioEncoderConfig) {
    this.config = config;
    this.state = 'configured';
  }

  encode(data: FakeAudioData) {
    if (this.state !== 'configured') throw new DOMException('The encoder is closed', 'InvalidStateError');
    this.fed.push([data.timestamp, data.numberOfFrames]);
    // One 20 ms packet per 960 frames, stamped at its own time, or at the batch's start as
    // WebKitGTK stamps them.
    const packets = Math.floor(data.numberOfFrames / PACKET_FRAMES);
    for (let i = 0; i < packets; i++) {
      const first = this.emitted++ === 0;
      const chunk = new FakeEncodedAudioChunk({
        type: 'key',
        timestamp: FakeAudioEncoder.stampsAtBatchStart ? data.timestamp : data.timestamp + i * PACKET_MICROS,
        duration: PACKET_MICROS,
        data: new Uint8Array(OPUS_PACKET),
      });
      this.init.output(chunk, first ? { decoderConfig: OPUS_DECODER_CONFIG } : {});
    }
  }

  async flush() {
    if (this.state !== 'configured') throw new DOMException('The encoder is closed', 'InvalidStateError');
  }

  close() {
    this.state = 'closed';
  }

  fail(error: DOMException) {
    this.state = 'closed';
    this.init.error(error);
  }
}

export function installFakeWebCodecs() {
  FakeAudioEncoder.instances = [];
  FakeAudioEncoder.stampsAtBatchStart = false;
  vi.stubGlobal('AudioEncoder', FakeAudioEncoder);
  vi.stubGlobal('AudioData', FakeAudioData);
  vi.stubGlobal('EncodedAudioChunk', FakeEncodedAudioChunk);
  // The muxer tells chunk kinds apart with instanceof, so the video class must exist too.
  // eslint-disable-next-line @typescript-eslint/no-extraneous-class -- only the class's identity is used
  vi.stubGlobal('EncodedVideoChunk', class {});
}
