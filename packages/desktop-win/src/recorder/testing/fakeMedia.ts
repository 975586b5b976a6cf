/** Stand-ins for the webview's microphone and MediaRecorder, for tests that run in jsdom. */
import { vi } from 'vitest';

export interface FakeTrack {
  readonly stop: ReturnType<typeof vi.fn>;
  readyState: 'live' | 'ended';
}

export function fakeStream(): MediaStream & { track: FakeTrack } {
  const track: FakeTrack = {
    readyState: 'live',
    stop: vi.fn(() => {
      track.readyState = 'ended';
    }),
  };
  return { track, getTracks: () => [track] } as unknown as MediaStream & { track: FakeTrack };
}

/** Records nothing by itself: a test ends a recording with `deliverStop`, as late as it likes. */
export class FakeMediaRecorder {
  static instances: FakeMediaRecorder[] = [];
  static supportedType = 'audio/webm';
  static isTypeSupported(type: string) {
    return type === FakeMediaRecorder.supportedType;
  }

  state: RecordingState = 'inactive';
  startArgs: unknown[] | null = null;
  ondataavailable: ((event: { data: Blob }) => void) | null = null;
  onstop: (() => void) | null = null;
  onerror: ((event: Event) => void) | null = null;

  constructor(
    readonly stream: MediaStream,
    readonly options: MediaRecorderOptions,
  ) {
    FakeMediaRecorder.instances.push(this);
  }

  start(...args: unknown[]) {
    this.startArgs = args;
    this.state = 'recording';
  }

  stop() {
    this.state = 'inactive';
  }

  /** What a real recorder does after it stopped: hands over its data, then reports the stop. */
  deliverStop(data: Blob = new Blob(['opus-bytes'], { type: 'audio/webm;codecs=opus' })) {
    this.state = 'inactive';
    this.ondataavailable?.({ data });
    this.onstop?.();
  }
}

/** A microphone request the test answers when it chooses. */
export function deferredMicrophone() {
  const requests: { resolve: (stream: MediaStream) => void; reject: (error: unknown) => void }[] = [];
  const getUserMedia = vi.fn(
    () =>
      new Promise<MediaStream>((resolve, reject) => {
        requests.push({ resolve, reject });
      }),
  );
  return { getUserMedia, requests };
}

/** Puts the fakes in place of the browser's; `removeFakeMedia` takes them away again. */
export function installFakeMedia(getUserMedia: () => Promise<MediaStream>) {
  FakeMediaRecorder.instances = [];
  FakeMediaRecorder.supportedType = 'audio/webm';
  vi.stubGlobal('MediaRecorder', FakeMediaRecorder);
  Object.defineProperty(navigator, 'mediaDevices', { configurable: true, value: { getUserMedia } });
}

export function removeFakeMedia() {
  vi.unstubAllGlobals();
  Reflect.deleteProperty(navigator, 'mediaDevices');
}
