import { act, renderHook } from '@testing-library/react';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import {
  deferredMicrophone,
  FakeMediaRecorder,
  fakeStream,
  installFakeMedia,
  removeFakeMedia,
} from './recorder/testing/fakeMedia';
import { RECORDING_LIMIT_SECONDS, useAudioRecorder, type AudioRecorder } from './useAudioRecorder';

interface View {
  result: { current: AudioRecorder };
}

let consoleError: ReturnType<typeof vi.spyOn>;
beforeEach(() => {
  consoleError = vi.spyOn(console, 'error').mockImplementation(() => undefined);
});
afterEach(() => {
  removeFakeMedia();
  vi.useRealTimers();
  vi.restoreAllMocks();
});

/** A recorder whose microphone answers at once with a new stream per request. */
function setUp() {
  const streams: ReturnType<typeof fakeStream>[] = [];
  const getUserMedia = vi.fn(async () => {
    const stream = fakeStream();
    streams.push(stream);
    return stream;
  });
  installFakeMedia(getUserMedia);
  const view = renderHook(() => useAudioRecorder());
  return { view, streams, getUserMedia };
}

async function start(view: View, onAutoStop?: () => void, limit = RECORDING_LIMIT_SECONDS) {
  await act(() => view.result.current.startRecording(limit, onAutoStop));
}

function recorder(index = -1): FakeMediaRecorder {
  const found = FakeMediaRecorder.instances.at(index);
  if (!found) throw new Error('no recorder was created');
  return found;
}

function deliverStop(target: FakeMediaRecorder, data?: Blob) {
  act(() => target.deliverStop(data));
}

/** Records one recording to its end, so a test starts with a published one. */
async function recordOne(view: View) {
  await start(view);
  act(() => view.result.current.stopRecording());
  deliverStop(recorder(), new Blob(['earlier'], { type: 'audio/webm' }));
  const published = view.result.current.audioBlob;
  if (!published) throw new Error('nothing was published');
  return published;
}

describe('useAudioRecorder', () => {
  it('records one audio/webm recording, publishing the stream while it runs and releasing it at the stop', async () => {
    const { view, streams } = setUp();
    expect(view.result.current).toMatchObject({ isRecording: false, audioBlob: null, stream: null, recordingId: 0 });

    await start(view);
    const stream = streams[0]!;
    expect(view.result.current).toMatchObject({ isRecording: true, stream, recordingId: 1 });
    expect(recorder().options).toEqual({ mimeType: 'audio/webm' });
    expect(recorder().startArgs).toEqual([]); // no time slice: one chunk at the stop

    act(() => view.result.current.stopRecording());
    expect(view.result.current.isRecording).toBe(false);
    expect(view.result.current.audioBlob).toBeNull(); // published only when the recorder reports its stop

    deliverStop(recorder());
    const blob = view.result.current.audioBlob;
    expect(blob?.type).toBe('audio/webm');
    expect(await blob?.text()).toBe('opus-bytes');
    await vi.waitFor(() => expect(stream.track.stop).toHaveBeenCalledOnce());
    expect(view.result.current).toMatchObject({ isRecording: false, stream: null });
    expect(FakeMediaRecorder.instances).toHaveLength(1);
  });

  it.each([
    ['waits for the microphone', false],
    ['records', true],
  ])('ignores a start while an earlier one %s', async (_when, answerFirst) => {
    const mic = deferredMicrophone();
    installFakeMedia(mic.getUserMedia);
    const view = renderHook(() => useAudioRecorder());
    const stream = fakeStream();

    let first!: Promise<void>;
    act(() => {
      first = view.result.current.startRecording(RECORDING_LIMIT_SECONDS);
    });
    if (answerFirst) {
      mic.requests[0]!.resolve(stream);
      await act(() => first);
    }
    await act(() => view.result.current.startRecording(RECORDING_LIMIT_SECONDS));
    if (!answerFirst) {
      mic.requests[0]!.resolve(stream);
      await act(() => first);
    }

    expect(mic.getUserMedia).toHaveBeenCalledOnce();
    expect(FakeMediaRecorder.instances).toHaveLength(1);
    expect(view.result.current).toMatchObject({ isRecording: true, stream });
  });

  const failures: [string, (streams: ReturnType<typeof fakeStream>[]) => unknown, boolean][] = [
    [
      'the microphone permission is refused',
      () => {
        const refusal = new DOMException('Permission denied', 'NotAllowedError');
        navigator.mediaDevices.getUserMedia = vi.fn(() => Promise.reject(refusal));
        return refusal;
      },
      false,
    ],
    [
      'the recorder cannot start',
      () => {
        const failure = new DOMException('cannot record', 'NotSupportedError');
        vi.spyOn(FakeMediaRecorder.prototype, 'start').mockImplementation(() => {
          throw failure;
        });
        return failure;
      },
      true,
    ],
    [
      'no engine writes WebM (MediaRecorder writes only MP4 and WebCodecs is missing)',
      () => {
        FakeMediaRecorder.supportedType = 'audio/mp4';
        return new Error('This webview can record neither audio/webm nor Opus');
      },
      true,
    ],
  ];

  it.each(failures)(
    'logs a failed start when %s and leaves the recorder idle with its recording',
    async (_case, breakIt, gotStream) => {
      const { view, streams } = setUp();
      const earlier = await recordOne(view);
      const expected = breakIt(streams);

      await start(view);

      expect(consoleError).toHaveBeenCalledWith('Error starting recording:', expected);
      expect(view.result.current).toMatchObject({ isRecording: false, stream: null, audioBlob: earlier });
      if (gotStream) expect(streams[1]!.track.stop).toHaveBeenCalledOnce();
      // The start is over: the next one is not refused as a repeat.
      vi.restoreAllMocks();
      installFakeMedia(vi.fn(async () => fakeStream()));
      await start(view);
      expect(view.result.current.isRecording).toBe(true);
    },
  );

  it('stops by itself at the limit, calls onAutoStop once and publishes the recording', async () => {
    vi.useFakeTimers();
    const { view, streams } = setUp();
    const onAutoStop = vi.fn();
    await start(view, onAutoStop);

    act(() => void vi.advanceTimersByTime(RECORDING_LIMIT_SECONDS * 1000 - 1));
    expect(view.result.current.isRecording).toBe(true);
    expect(onAutoStop).not.toHaveBeenCalled();

    act(() => void vi.advanceTimersByTime(1));
    expect(recorder().state).toBe('inactive');
    expect(view.result.current.isRecording).toBe(false);
    expect(onAutoStop).toHaveBeenCalledOnce();

    deliverStop(recorder());
    expect(view.result.current.audioBlob?.type).toBe('audio/webm');
    await vi.waitFor(() => expect(streams[0]!.track.stop).toHaveBeenCalledOnce());
    act(() => void vi.advanceTimersByTime(RECORDING_LIMIT_SECONDS * 1000));
    expect(onAutoStop).toHaveBeenCalledOnce();
  });

  it('a recording stopped before the limit does not stop by itself later', async () => {
    vi.useFakeTimers();
    const { view } = setUp();
    const onAutoStop = vi.fn();
    await start(view, onAutoStop);
    act(() => view.result.current.stopRecording());
    deliverStop(recorder());

    act(() => void vi.advanceTimersByTime(RECORDING_LIMIT_SECONDS * 1000));
    expect(onAutoStop).not.toHaveBeenCalled();
  });

  it('cancel ends the recording without keeping it and drops the recording published before', async () => {
    const { view, streams } = setUp();
    await recordOne(view);
    await start(view);

    act(() => view.result.current.cancelRecording());
    expect(view.result.current.audioBlob).toBeNull();
    expect(view.result.current.isRecording).toBe(false);
    deliverStop(recorder());

    expect(view.result.current).toMatchObject({ audioBlob: null, isRecording: false, stream: null });
    await vi.waitFor(() => expect(streams[1]!.track.stop).toHaveBeenCalledOnce());
  });

  it('cancel while the microphone is being asked for abandons that start', async () => {
    const mic = deferredMicrophone();
    installFakeMedia(mic.getUserMedia);
    const view = renderHook(() => useAudioRecorder());
    const stream = fakeStream();

    let pending!: Promise<void>;
    act(() => {
      pending = view.result.current.startRecording(RECORDING_LIMIT_SECONDS);
    });
    act(() => view.result.current.cancelRecording());
    mic.requests[0]!.resolve(stream);
    await act(() => pending);

    expect(FakeMediaRecorder.instances).toHaveLength(0);
    expect(stream.track.stop).toHaveBeenCalledOnce();
    expect(view.result.current).toMatchObject({ isRecording: false, stream: null, audioBlob: null });
    // The next start is a new one, not a repeat of the abandoned one.
    act(() => {
      pending = view.result.current.startRecording(RECORDING_LIMIT_SECONDS);
    });
    mic.requests[1]!.resolve(fakeStream());
    await act(() => pending);
    expect(view.result.current.isRecording).toBe(true);
  });

  it.each([
    ['stopRecording', 'kept'],
    ['clearRecording', 'dropped'],
    ['cancelRecording', 'dropped'],
  ] as const)(
    '%s when nothing records changes nothing else (the published recording is %s)',
    async (operation, fate) => {
      const { view, getUserMedia } = setUp();
      const earlier = await recordOne(view);

      act(() => view.result.current[operation]());

      expect(view.result.current).toMatchObject({
        isRecording: false,
        stream: null,
        audioBlob: fate === 'kept' ? earlier : null,
      });
      expect(getUserMedia).toHaveBeenCalledOnce();
      expect(consoleError).not.toHaveBeenCalled();
    },
  );

  it.each([
    ['stopRecording', 'first'],
    ['cancelRecording', null],
  ] as const)(
    'the late stop of a recording ended with %s leaves the recording started after it alone',
    async (end, earlierPublished) => {
      vi.useFakeTimers();
      const { view, streams } = setUp();
      const firstAutoStop = vi.fn();
      const secondAutoStop = vi.fn();
      await start(view, firstAutoStop);
      const first = recorder();
      act(() => view.result.current[end]());

      await start(view, secondAutoStop);
      const second = recorder();
      expect(second).not.toBe(first);
      deliverStop(first, new Blob(['first'], { type: 'audio/webm' }));

      // The earlier recording releases its own microphone and nothing else.
      await vi.waitFor(() => expect(streams[0]!.track.stop).toHaveBeenCalledOnce());
      expect(streams[1]!.track.stop).not.toHaveBeenCalled();
      expect(view.result.current).toMatchObject({ isRecording: true, stream: streams[1], recordingId: 2 });
      // A stopped recording is still published; a cancelled one never is.
      expect((await view.result.current.audioBlob?.text()) ?? null).toBe(earlierPublished);
      // The newer recording still holds its own limit.
      act(() => void vi.advanceTimersByTime(RECORDING_LIMIT_SECONDS * 1000));
      expect(secondAutoStop).toHaveBeenCalledOnce();
      expect(firstAutoStop).not.toHaveBeenCalled();
      deliverStop(second, new Blob(['second'], { type: 'audio/webm' }));
      expect(await view.result.current.audioBlob?.text()).toBe('second');
    },
  );

  it('publishes nothing for a recording that holds no data', async () => {
    const { view, streams } = setUp();
    await start(view);
    act(() => view.result.current.stopRecording());
    deliverStop(recorder(), new Blob([]));

    expect(view.result.current).toMatchObject({ audioBlob: null, isRecording: false, stream: null });
    await vi.waitFor(() => expect(streams[0]!.track.stop).toHaveBeenCalledOnce());
  });

  it("keeps working after StrictMode's trial unmount", async () => {
    installFakeMedia(vi.fn(async () => fakeStream()));
    const view = renderHook(() => useAudioRecorder(), { reactStrictMode: true });
    await start(view);
    act(() => view.result.current.stopRecording());
    deliverStop(recorder());
    expect(view.result.current.audioBlob?.type).toBe('audio/webm');
  });

  it('releases the microphone when the owner unmounts during a recording', async () => {
    const { view, streams } = setUp();
    await start(view);

    view.unmount();

    expect(streams[0]!.track.stop).toHaveBeenCalledOnce();
    expect(recorder().state).toBe('inactive');
  });
});
