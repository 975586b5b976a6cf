import { act, cleanup, renderHook } from '@testing-library/react';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { fakeRecorder } from './testing/fakeAudioRecorder';
import { useAppRecorder } from './useAppRecorder';

vi.mock('../useAudioRecorder', () => import('./testing/fakeAudioRecorder'));

function startFakeRecording(recordingId: number) {
  act(() => fakeRecorder.set({ isRecording: true, recordingId }));
}

function stopFakeRecording() {
  act(() => fakeRecorder.set({ isRecording: false }));
}

function leavePage(): Event {
  const event = new Event('beforeunload', { cancelable: true });
  window.dispatchEvent(event);
  return event;
}

describe('useAppRecorder', () => {
  beforeEach(() => {
    vi.useFakeTimers();
    fakeRecorder.reset();
  });
  afterEach(() => {
    cleanup();
    vi.useRealTimers();
    vi.restoreAllMocks();
  });

  it('starts every recording with the 60-second limit and an automatic stop that only logs', () => {
    const log = vi.spyOn(console, 'log').mockImplementation(() => undefined);
    const { result } = renderHook(() => useAppRecorder());

    act(() => result.current.recordingState.startRecording());

    expect(fakeRecorder.startRecording).toHaveBeenCalledWith(60, expect.any(Function));
    const onAutoStop = fakeRecorder.startRecording.mock.calls[0]![1]!;
    onAutoStop();
    expect(log).toHaveBeenCalledWith('Recording auto-stopped');
  });

  it('counts whole seconds and keeps the count after the stop: 2.9 s is 2', () => {
    const { result } = renderHook(() => useAppRecorder());
    startFakeRecording(1);

    act(() => void vi.advanceTimersByTime(2900));
    stopFakeRecording();
    act(() => void vi.advanceTimersByTime(5000));

    expect(result.current.recordingState.recordingElapsed).toBe(2);
  });

  it('gives a recording that follows another at once its own clock from 0', () => {
    const { result } = renderHook(() => useAppRecorder());
    startFakeRecording(1);
    act(() => void vi.advanceTimersByTime(3000));

    // The first recording's end and the second's start arrive together: isRecording never drops.
    act(() => fakeRecorder.set({ recordingId: 2 }));
    expect(result.current.recordingState.recordingElapsed).toBe(0);
    act(() => void vi.advanceTimersByTime(2000));

    expect(result.current.recordingState.recordingElapsed).toBe(2);
  });

  it('guards leaving the page only while a recording runs', () => {
    renderHook(() => useAppRecorder());
    expect(leavePage().defaultPrevented).toBe(false);

    startFakeRecording(1);
    expect(leavePage().defaultPrevented).toBe(true);

    stopFakeRecording();
    expect(leavePage().defaultPrevented).toBe(false);
  });

  it('discards a recording with its clock', () => {
    const { result } = renderHook(() => useAppRecorder());
    startFakeRecording(1);
    act(() => void vi.advanceTimersByTime(4000));

    act(() => result.current.discardRecording());
    stopFakeRecording();

    expect(fakeRecorder.cancelRecording).toHaveBeenCalledTimes(1);
    expect(result.current.recordingState.recordingElapsed).toBe(0);
  });

  it('hands the recorder operations to the capture flow unchanged', () => {
    const { result } = renderHook(() => useAppRecorder());
    const { stopRecording, clearRecording, cancelRecording } = result.current.recordingState;

    stopRecording();
    clearRecording();
    cancelRecording();

    expect(fakeRecorder.stopRecording).toHaveBeenCalledTimes(1);
    expect(fakeRecorder.clearRecording).toHaveBeenCalledTimes(1);
    expect(fakeRecorder.cancelRecording).toHaveBeenCalledTimes(1);
  });
});
