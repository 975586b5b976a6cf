import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { createAudioRecorder, type AudioRecorderStore } from './audioRecorder';
import type { PcmTap } from './pcmTap';
import {
  deferredMicrophone,
  FakeMediaRecorder,
  fakeStream,
  installFakeMedia,
  removeFakeMedia,
} from './testing/fakeMedia';
import { installFakeWebCodecs } from './testing/fakeWebCodecs';
import { readWebm } from './testing/readWebm';

// The audio worklet cannot run in jsdom (the real one has browser coverage in e2e/recorder); the
// Opus encoder is WebCodecs' stand-in and the WebM muxer is the real one.
const taps = vi.hoisted(() => ({ openPcmTap: vi.fn() }));
vi.mock('./pcmTap', () => ({ openPcmTap: taps.openPcmTap }));

const LIMIT_SECONDS = 60;

let streams: ReturnType<typeof fakeStream>[];
beforeEach(() => {
  vi.spyOn(console, 'error').mockImplementation(() => undefined);
  streams = [];
  installFakeMedia(async () => {
    const stream = fakeStream();
    streams.push(stream);
    return stream;
  });
});
afterEach(() => {
  removeFakeMedia();
  vi.useRealTimers();
  vi.restoreAllMocks();
  taps.openPcmTap.mockReset();
});

/** The recordings as they were published, in order (a drop to none is not a recording). */
function watch(recorder: AudioRecorderStore) {
  const published: Blob[] = [];
  recorder.subscribe(() => {
    const { audioBlob } = recorder.getSnapshot();
    if (audioBlob && audioBlob !== published.at(-1)) published.push(audioBlob);
  });
  return published;
}

const texts = (blobs: Blob[]) => Promise.all(blobs.map((blob) => blob.text()));

describe('a take stopped before the next one starts (MediaRecorder)', () => {
  it.each([
    ['in the order they were made', [0, 1]],
    ['the later one first', [1, 0]],
  ])('publishes both takes once, oldest first, when their stops arrive %s', async (_case, order) => {
    const recorder = createAudioRecorder();
    const published = watch(recorder);

    await recorder.startRecording(LIMIT_SECONDS);
    recorder.stopRecording();
    await recorder.startRecording(LIMIT_SECONDS);
    recorder.stopRecording();
    expect(FakeMediaRecorder.instances).toHaveLength(2);

    for (const index of order) FakeMediaRecorder.instances[index]!.deliverStop(new Blob([`take ${index + 1}`]));

    expect(await texts(published)).toEqual(['take 1', 'take 2']);
    expect(published.map((blob) => blob.type)).toEqual(['audio/webm', 'audio/webm']);
    expect(recorder.getSnapshot()).toMatchObject({ isRecording: false, stream: null, audioBlob: published[1] });
    // The microphone is let go after the frame that shows the recording.
    await vi.waitFor(() => {
      for (const stream of streams) expect(stream.track.stop).toHaveBeenCalledOnce();
    });
  });

  it('hands the recording over before it lets the microphone go', async () => {
    const recorder = createAudioRecorder();
    const micWhenPublished: string[] = [];
    recorder.subscribe(() => {
      if (recorder.getSnapshot().audioBlob) micWhenPublished.push(streams[0]!.track.readyState);
    });
    await recorder.startRecording(LIMIT_SECONDS);
    recorder.stopRecording();
    FakeMediaRecorder.instances[0]!.deliverStop(new Blob(['take 1']));

    expect(micWhenPublished[0]).toBe('live');
    await vi.waitFor(() => expect(streams[0]!.track.stop).toHaveBeenCalledOnce());
  });

  it('publishes the earlier take while the later one records, leaving the later one running', async () => {
    const recorder = createAudioRecorder();
    const published = watch(recorder);
    await recorder.startRecording(LIMIT_SECONDS);
    recorder.stopRecording();
    await recorder.startRecording(LIMIT_SECONDS);

    FakeMediaRecorder.instances[0]!.deliverStop(new Blob(['take 1']));

    expect(await texts(published)).toEqual(['take 1']);
    expect(recorder.getSnapshot()).toMatchObject({ isRecording: true, stream: streams[1], recordingId: 2 });
    expect(streams[1]!.track.stop).not.toHaveBeenCalled();
  });

  it('publishes a later take without waiting for an earlier one that failed to start', async () => {
    const recorder = createAudioRecorder();
    const published = watch(recorder);
    const start = vi.spyOn(FakeMediaRecorder.prototype, 'start').mockImplementationOnce(() => {
      throw new Error('cannot record');
    });
    await recorder.startRecording(LIMIT_SECONDS);
    start.mockRestore();

    await recorder.startRecording(LIMIT_SECONDS);
    recorder.stopRecording();
    FakeMediaRecorder.instances[1]!.deliverStop(new Blob(['take 2']));

    expect(await texts(published)).toEqual(['take 2']);
  });

  it('cancel drops a stopped take whose stop has not arrived yet, and does not hold up the next take', async () => {
    const recorder = createAudioRecorder();
    const published = watch(recorder);
    await recorder.startRecording(LIMIT_SECONDS);
    recorder.stopRecording();
    recorder.cancelRecording();

    await recorder.startRecording(LIMIT_SECONDS);
    recorder.stopRecording();
    FakeMediaRecorder.instances[1]!.deliverStop(new Blob(['take 2']));
    FakeMediaRecorder.instances[0]!.deliverStop(new Blob(['take 1']));

    expect(await texts(published)).toEqual(['take 2']);
    await vi.waitFor(() => expect(streams[0]!.track.stop).toHaveBeenCalledOnce());
  });

  it('abandon releases every take, stopping or recording, and publishes nothing more', async () => {
    const recorder = createAudioRecorder();
    const published = watch(recorder);
    await recorder.startRecording(LIMIT_SECONDS);
    recorder.stopRecording();
    await recorder.startRecording(LIMIT_SECONDS);

    recorder.abandon();
    for (const instance of FakeMediaRecorder.instances) instance.deliverStop(new Blob(['late']));

    expect(published).toEqual([]);
    for (const stream of streams) expect(stream.track.stop).toHaveBeenCalled();
    expect(recorder.getSnapshot()).toMatchObject({ isRecording: false, stream: null });
  });
});

describe('the phases a take reports', () => {
  it('reports starting, recording, stopping and idle, each with its take', async () => {
    const recorder = createAudioRecorder();
    const phases: string[] = [];
    recorder.subscribe(() => {
      const { phase, phaseTake } = recorder.getSnapshot();
      const seen = `${phase} ${phaseTake}`;
      if (phases.at(-1) !== seen) phases.push(seen);
    });
    await recorder.startRecording(LIMIT_SECONDS);
    recorder.stopRecording();
    FakeMediaRecorder.instances[0]!.deliverStop(new Blob(['take 1']));
    expect(phases).toEqual(['starting 1', 'recording 1', 'stopping 1', 'idle 0']);
  });

  it('reports idle after a start that fails', async () => {
    const recorder = createAudioRecorder();
    installFakeMedia(() => Promise.reject(new Error('Permission denied')));
    await recorder.startRecording(LIMIT_SECONDS);
    expect(recorder.getSnapshot()).toMatchObject({ phase: 'idle', isRecording: false });
  });

  it('cancelStart abandons a start that waits for the microphone, lets it go, and keeps the held recording', async () => {
    const recorder = createAudioRecorder();
    await recorder.startRecording(LIMIT_SECONDS);
    recorder.stopRecording();
    FakeMediaRecorder.instances[0]!.deliverStop(new Blob(['take 1']));
    const microphone = deferredMicrophone();
    installFakeMedia(microphone.getUserMedia);

    const start = recorder.startRecording(LIMIT_SECONDS);
    expect(recorder.getSnapshot().phase).toBe('starting');
    recorder.cancelStart();
    expect(recorder.getSnapshot()).toMatchObject({ phase: 'idle', audioBlobId: 1 });
    const late = fakeStream();
    microphone.requests[0]!.resolve(late);
    await start;

    expect(late.track.stop).toHaveBeenCalled();
    expect(FakeMediaRecorder.instances).toHaveLength(0);
    expect(recorder.getSnapshot()).toMatchObject({ phase: 'idle', isRecording: false, stream: null, audioBlobId: 1 });
  });
});

/** A tap whose tail the test hands over when it likes: the stop waits for it, then for the muxer. */
function holdingTap() {
  let deliver: (samples: Float32Array<ArrayBuffer>) => void = () => undefined;
  let releaseTail: () => void = () => undefined;
  const tap: PcmTap = {
    sampleRate: 48_000,
    start: (onBatch) => {
      deliver = onBatch;
      return Promise.resolve();
    },
    flush: () => new Promise<void>((resolve) => (releaseTail = resolve)),
    close: vi.fn(),
  };
  return {
    tap,
    speak: (batches: number) => {
      for (let i = 0; i < batches; i++) deliver(new Float32Array(4800));
    },
    releaseTail: () => releaseTail(),
  };
}

describe('the WebCodecs path, where a stop waits for the encoder and the muxer', () => {
  it('records only once the tap hears the microphone; a cancel before lets the capture and the microphone go', async () => {
    installFakeWebCodecs();
    FakeMediaRecorder.supportedType = 'audio/mp4'; // as WebKitGTK's
    let hear: () => void = () => undefined;
    const tap = {
      sampleRate: 48_000,
      // Resolves once the audio context renders, which can take WebKitGTK half a second.
      start: vi.fn(() => new Promise<void>((resolve) => (hear = resolve))),
      flush: vi.fn(() => Promise.resolve()),
      close: vi.fn(),
    } satisfies PcmTap;
    taps.openPcmTap.mockResolvedValueOnce(tap);
    const recorder = createAudioRecorder();
    const published = watch(recorder);

    const starting = recorder.startRecording(LIMIT_SECONDS);
    await vi.waitFor(() => expect(tap.start).toHaveBeenCalledOnce());
    expect(recorder.getSnapshot()).toMatchObject({ isRecording: false, recordingId: 0 });
    recorder.stopRecording(); // nothing records yet: nothing to stop
    recorder.cancelRecording();
    hear();
    await starting;

    expect(tap.close).toHaveBeenCalled();
    expect(tap.flush).not.toHaveBeenCalled();
    expect(streams[0]!.track.stop).toHaveBeenCalled();
    expect(recorder.getSnapshot()).toMatchObject({ isRecording: false, stream: null, recordingId: 0 });
    expect(published).toEqual([]);
  });

  it('a tap just as the limit fires starts a new take, and both takes are published, in order', async () => {
    vi.useFakeTimers();
    installFakeWebCodecs();
    FakeMediaRecorder.supportedType = 'audio/mp4'; // as WebKitGTK's
    const first = holdingTap();
    const second = holdingTap();
    taps.openPcmTap.mockResolvedValueOnce(first.tap).mockResolvedValueOnce(second.tap);
    const recorder = createAudioRecorder();
    const published = watch(recorder);
    const onAutoStop = vi.fn();

    await recorder.startRecording(LIMIT_SECONDS, onAutoStop);
    expect(recorder.getSnapshot().isRecording).toBe(true);
    first.speak(10);
    await vi.advanceTimersByTimeAsync(LIMIT_SECONDS * 1000);
    expect(onAutoStop).toHaveBeenCalledOnce();
    expect(recorder.getSnapshot().isRecording).toBe(false);

    // The user's tap meant to stop, but the orb is at rest already: it starts the next take while
    // the first still waits for its tail and its file.
    await recorder.startRecording(LIMIT_SECONDS, onAutoStop);
    expect(recorder.getSnapshot()).toMatchObject({ isRecording: true, recordingId: 2, stream: streams[1] });
    second.speak(2);
    recorder.stopRecording();
    second.releaseTail();
    await vi.advanceTimersByTimeAsync(0);
    expect(published).toEqual([]); // finished, but the older take goes first

    first.releaseTail();
    await vi.waitFor(() => expect(published).toHaveLength(2));

    const files = await Promise.all(published.map(async (blob) => new Uint8Array(await blob.arrayBuffer())));
    for (const file of files) expect(readWebm(file).tracks).toEqual([expect.objectContaining({ codecId: 'A_OPUS' })]);
    // Ten batches against two: the first take's file is the longer one.
    expect(files[0]!.byteLength).toBeGreaterThan(files[1]!.byteLength);
    expect(recorder.getSnapshot()).toMatchObject({ isRecording: false, stream: null, audioBlob: published[1] });
    await vi.waitFor(() => {
      for (const stream of streams) expect(stream.track.stop).toHaveBeenCalledOnce();
    });
    expect(onAutoStop).toHaveBeenCalledOnce();
  });
});
