import { afterEach, beforeEach, describe, expect, it, onTestFinished, vi } from 'vitest';
import type { Transcription } from '../services/transcription';
import { createAudioRecorder } from './audioRecorder';
import { MICROPHONE_LOST, errorLine, orbLook } from './captureFlow';
import { createCaptureFlow, type FlowRecorder } from './captureFlowStore';
import { createShellDouble } from '@quorvane/shell-api/double';
import { forgetKept, keptPick, loadKept } from './keptCapture';
import { deferredMicrophone, FakeMediaRecorder, installFakeMedia, removeFakeMedia } from './testing/fakeMedia';
import { createRecorderDouble, type RecorderDouble } from './testing/recorderDouble';
import { ASANA, NOTION } from './testing/captureTools';

/** A transcription the test answers when it chooses. */
function transcriptions() {
  const asked: {
    audio: Blob;
    elapsedSeconds: number;
    answer: (value: Transcription) => void;
    fail: (error: unknown) => void;
  }[] = [];
  const transcribe = vi.fn<
    (request: { audio: Blob; elapsedSeconds: number }, sessionRead?: () => Promise<unknown>) => Promise<Transcription>
  >(
    ({ audio, elapsedSeconds }) =>
      new Promise<Transcription>((answer, fail) => asked.push({ audio, elapsedSeconds, answer, fail })),
  );
  return { asked, transcribe };
}

/** A store over `recorder`, attached, with the capture view showing Asana's Launch. */
function shownStore(recorder: FlowRecorder, session = () => 1) {
  const { asked, transcribe } = transcriptions();
  const toasts = { success: vi.fn(), info: vi.fn() };
  // Each read begun ahead answers which one it was.
  let readsAhead = 0;
  const readSessionAhead = vi.fn(() => {
    const read = ++readsAhead;
    return () => Promise.resolve({ id: read, accessToken: null, refreshToken: null });
  });
  const flow = createCaptureFlow({
    recorder,
    services: {
      transcribe,
      readSessionAhead,
      create: () => new Promise(() => undefined),
      notify: async () => undefined,
      session,
    },
  });
  flow.connect({ toastSuccess: toasts.success, toastInfo: toasts.info });
  const detach = flow.attach();
  flow.listTools([ASANA, NOTION], false);
  const hide = flow.show();
  return { flow, asked, transcribe, readSessionAhead, toasts, detach, hide };
}

const settle = () => new Promise((resolve) => setTimeout(resolve, 0));

afterEach(() => {
  vi.useRealTimers();
  vi.restoreAllMocks();
});

describe('the capture flow store with the recorder double', () => {
  let recorder: RecorderDouble;
  beforeEach(() => {
    recorder = createRecorderDouble();
  });

  it('follows the recorder’s phases, counts the visible recording, and sends the held take with its seconds', async () => {
    vi.useFakeTimers({ toFake: ['setInterval', 'clearInterval'] });
    const { flow, asked, transcribe, readSessionAhead } = shownStore(recorder);
    flow.dispatch({ type: 'tap', repeat: false });
    expect(recorder.asked).toEqual(['start']);
    // The recorder took no start (it reports idle): nothing is left starting.
    expect(orbLook(flow.getSnapshot())).toBe('idle');

    recorder.set({ phase: 'starting', phaseTake: 1 });
    expect(orbLook(flow.getSnapshot())).toBe('starting');
    vi.advanceTimersByTime(5000);
    recorder.set({ phase: 'recording', phaseTake: 1, isRecording: true, recordingId: 1 });
    vi.advanceTimersByTime(3400);
    expect(flow.getSnapshot().clock).toEqual({ take: 1, seconds: 3 });
    flow.dispatch({ type: 'tap', repeat: false });
    expect(recorder.asked).toEqual(['start', 'stop']);
    recorder.set({ phase: 'stopping', isRecording: false });
    vi.advanceTimersByTime(3000);
    recorder.set({ phase: 'idle', phaseTake: 0, audioBlob: new Blob(['take 1']), audioBlobId: 1 });

    expect(asked.map(({ elapsedSeconds }) => elapsedSeconds)).toEqual([3]);
    expect(await asked[0]!.audio.text()).toBe('take 1');
    // The upload's session read began when the take stopped, while its file was being written.
    expect(readSessionAhead).toHaveBeenCalledOnce();
    await expect(transcribe.mock.calls[0]![1]?.()).resolves.toMatchObject({ id: 1 });
  });

  it('keeps a failed take with Retry and Discard while the view goes and comes back, and sends it again on Retry', async () => {
    const errors = vi.spyOn(console, 'error').mockImplementation(() => undefined);
    const { flow, asked, hide } = shownStore(recorder);
    recorder.set({ audioBlob: new Blob(['take 1']), audioBlobId: 1, restoredElapsed: 3 });
    asked[0]!.fail(new Error('500'));
    await settle();
    expect(errors).toHaveBeenCalledWith('[VoiceToTaskFlow] Error:', expect.any(Error));
    const failure = errorLine(flow.getSnapshot());
    expect(failure).toMatchObject({ failed: true });

    hide();
    flow.listTools([ASANA, NOTION], true);
    flow.listTools([ASANA, NOTION], false);
    const hideAgain = flow.show();
    expect(errorLine(flow.getSnapshot())).toEqual(failure);
    expect(asked).toHaveLength(1);

    flow.dispatch({ type: 'retry' });
    expect(asked).toHaveLength(2);
    hideAgain();
  });

  it('transcribes nothing while no view shows where the take goes, and the take when one does', () => {
    const { flow, asked, hide } = shownStore(recorder);
    hide();
    recorder.set({ audioBlob: new Blob(['take 1']), audioBlobId: 1, restoredElapsed: 4 });
    expect(asked).toHaveLength(0);
    flow.show();
    expect(asked).toHaveLength(1);
  });

  it('drops the recording a step was about only while the recorder still holds that take', () => {
    const { flow } = shownStore(recorder);
    recorder.set({ audioBlob: new Blob(['take 1']), audioBlobId: 1, restoredElapsed: 1 });
    recorder.set({ audioBlob: new Blob(['take 2']), audioBlobId: 2, restoredElapsed: 1 });
    // The short-take question is about take 2 now; its Discard drops it.
    flow.dispatch({ type: 'reset' });
    expect(recorder.asked).toEqual(['clear']);
    expect(recorder.getSnapshot().audioBlobId).toBeNull();
  });

  it('stops a take whose microphone goes away, and says so', () => {
    const track = new EventTarget();
    const stream = { getAudioTracks: () => [track], getTracks: () => [track] } as unknown as MediaStream;
    const { flow } = shownStore(recorder);
    recorder.set({ phase: 'recording', phaseTake: 1, isRecording: true, recordingId: 1, stream });
    track.dispatchEvent(new Event('ended'));
    expect(recorder.asked).toEqual(['stop']);
    expect(errorLine(flow.getSnapshot())).toEqual({ text: MICROPHONE_LOST, failed: false });
  });

  it('ignores the answer of a session that ended, and ends what it was for', async () => {
    let session = 1;
    const { flow, asked } = shownStore(recorder, () => session);
    recorder.set({ audioBlob: new Blob(['take 1']), audioBlobId: 1, restoredElapsed: 4 });
    session = 2;
    asked[0]!.answer({ transcript: 'Old', parsedTask: { title: 'Old' } });
    await settle();
    expect(flow.getSnapshot().road.kind).toBe('idle');
  });

  it('keeps the user’s pick for a page loaded anew, which picks it up', async () => {
    const shell = createShellDouble();
    shell.simulateKeptCapture().state = JSON.stringify({ account: 'u-1', pick: null, review: null, recording: null });
    const restoreShell = shell.install();
    onTestFinished(() => {
      forgetKept();
      restoreShell();
    });
    await loadKept();
    const { flow } = shownStore(recorder);
    flow.dispatch({ type: 'chooseTool', toolId: NOTION.id });
    flow.dispatch({ type: 'chooseDestination', destination: { id: 'n-7', name: 'Inbox' } });
    expect(keptPick()).toEqual({ toolId: NOTION.id, destinationId: 'n-7', destinationName: 'Inbox' });

    await loadKept();
    const { flow: next } = shownStore(createRecorderDouble());
    expect(next.getSnapshot().pick).toMatchObject({ toolId: NOTION.id, destination: { id: 'n-7', name: 'Inbox' } });
  });

  it('hears the recorder again after a trial detach, as StrictMode does', () => {
    const { flow, detach } = shownStore(recorder);
    detach();
    recorder.set({ phase: 'recording', phaseTake: 1, isRecording: true, recordingId: 1 });
    flow.attach();
    expect(flow.getSnapshot().take).toEqual({ kind: 'recording', take: 1 });
  });
});

describe('the capture flow store with the real recorder', () => {
  let microphone: ReturnType<typeof deferredMicrophone>;
  beforeEach(() => {
    vi.spyOn(console, 'error').mockImplementation(() => undefined);
    microphone = deferredMicrophone();
    installFakeMedia(microphone.getUserMedia);
  });
  afterEach(removeFakeMedia);

  function realStore() {
    const audio = createAudioRecorder();
    const store = shownStore({ ...audio, startRecording: () => void audio.startRecording(60) });
    return { audio, ...store };
  }
  const track = () => Object.assign(new EventTarget(), { stop: vi.fn(), readyState: 'live' });

  it('a tap while the start waits for the microphone cancels it: the microphone is let go, nothing is recorded', async () => {
    const { flow, audio, asked } = realStore();
    flow.dispatch({ type: 'tap', repeat: false });
    expect(orbLook(flow.getSnapshot())).toBe('starting');
    flow.dispatch({ type: 'tap', repeat: false });
    expect(orbLook(flow.getSnapshot())).toBe('idle');

    const late = track();
    microphone.requests[0]!.resolve({
      getTracks: () => [late],
      getAudioTracks: () => [late],
    } as unknown as MediaStream);
    await settle();
    expect(late.stop).toHaveBeenCalled();
    expect(FakeMediaRecorder.instances).toHaveLength(0);
    expect(audio.getSnapshot()).toMatchObject({ phase: 'idle', isRecording: false, stream: null, audioBlob: null });
    expect(orbLook(flow.getSnapshot())).toBe('idle');
    expect(asked).toHaveLength(0);
  });

  it('a double click that stops the take starts nothing, before or after the hand-over', async () => {
    const { flow, audio, asked } = realStore();
    flow.dispatch({ type: 'tap', repeat: false });
    const live = track();
    microphone.requests[0]!.resolve({
      getTracks: () => [live],
      getAudioTracks: () => [live],
    } as unknown as MediaStream);
    await vi.waitFor(() => expect(orbLook(flow.getSnapshot())).toBe('recording'));
    flow.dispatch({ type: 'tap', repeat: false });
    flow.dispatch({ type: 'tap', repeat: true });
    FakeMediaRecorder.instances[0]!.deliverStop(new Blob(['take 1']));
    flow.dispatch({ type: 'tap', repeat: true });
    expect(microphone.getUserMedia).toHaveBeenCalledTimes(1);
    expect(audio.getSnapshot()).toMatchObject({ phase: 'idle', audioBlobId: 1 });
    // Shorter than the short-take threshold on this clock: the question, not a new take.
    expect(flow.getSnapshot().road.kind).toBe('question');
    expect(asked).toHaveLength(0);
  });
});
