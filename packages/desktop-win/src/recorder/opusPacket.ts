/** Frame lengths by configuration range (RFC 6716, section 3.1): SILK-only, hybrid, CELT-only. */
const SILK_MICROS = [10_000, 20_000, 40_000, 60_000];
const HYBRID_MICROS = [10_000, 20_000];
const CELT_MICROS = [2_500, 5_000, 10_000, 20_000];

/** Microseconds of audio one Opus packet holds, read from its table-of-contents byte; 0 when empty. */
export function opusPacketMicros(packet: Uint8Array): number {
  const toc = packet[0];
  if (toc === undefined) return 0;
  const config = toc >> 3;
  const lengths = config < 12 ? SILK_MICROS : config < 16 ? HYBRID_MICROS : CELT_MICROS;
  const frameMicros = lengths[config % lengths.length] ?? 0;
  const code = toc & 3;
  const frames = code === 0 ? 1 : code < 3 ? 2 : (packet[1] ?? 0) & 0x3f;
  return frameMicros * frames;
}
