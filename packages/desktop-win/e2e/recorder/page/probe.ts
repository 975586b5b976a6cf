/**
 * What a page script calls to record with the client's recorder hook and read the result back as
 * plain data (a WebDriver or Playwright script can only pass JSON across).
 */
export interface RecordedProbe {
  /** The published recording's MIME type. */
  type: string;
  /** The recording's bytes. */
  base64: string;
  /** Seconds between the recording's start and the stop request, as the page measured them. */
  recordedSeconds: number;
  /** The engine that wrote it: MediaRecorder writes WebM itself where it can, WebCodecs otherwise. */
  engine: 'MediaRecorder' | 'WebCodecs';
}

export interface DecodedProbe {
  duration: number;
  sampleRate: number;
  channels: number;
  /** Largest absolute sample value: above 0 when the microphone's sound made it through. */
  peak: number;
}

export interface RecorderProbe {
  record(seconds: number): Promise<RecordedProbe>;
  /**
   * Records two takes, the second started as soon as the first is stopped, before the first is
   * published; gives every recording published meanwhile, in order.
   */
  recordBackToBack(seconds: [number, number]): Promise<RecordedProbe[]>;
  decode(base64: string): Promise<DecodedProbe>;
  /** Loads the capture path as the signed-in client does before its first take. */
  prepare(): Promise<void>;
  /** One take of `seconds`, its recording dropped; the times are the bench's figures. */
  timedTake(seconds: number): Promise<TakeTimes>;
}

export interface TakeTimes {
  /** From the start request to the take recording. */
  startMs: number;
  /** From the stop request to the recording handed over and the next frame drawn. */
  handoverMs: number;
}

declare global {
  interface Window {
    recorderProbe?: RecorderProbe;
  }
}

export async function blobToBase64(blob: Blob): Promise<string> {
  const bytes = new Uint8Array(await blob.arrayBuffer());
  let text = '';
  for (const byte of bytes) text += String.fromCharCode(byte);
  return btoa(text);
}

export async function decodeBase64Audio(base64: string): Promise<DecodedProbe> {
  const bytes = Uint8Array.from(atob(base64), (char) => char.charCodeAt(0));
  const context = new OfflineAudioContext(1, 1, 48_000);
  const audio = await context.decodeAudioData(bytes.buffer);
  let peak = 0;
  for (let channel = 0; channel < audio.numberOfChannels; channel++) {
    for (const sample of audio.getChannelData(channel)) peak = Math.max(peak, Math.abs(sample));
  }
  return { duration: audio.duration, sampleRate: audio.sampleRate, channels: audio.numberOfChannels, peak };
}
