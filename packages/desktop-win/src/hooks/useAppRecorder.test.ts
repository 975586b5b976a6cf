import { act, cleanup, renderHook } from '@testing-library/react';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { toIntegrationState } from '../services/integrationRows';
import { fakeRecorder } from './testing/fakeAudioRecorder';
import { useAppRecorder } from './useAppRecorder';

vi.mock('../useAudioRecorder', () => import('./testing/fakeAudioRecorder'));

const ASANA = toIntegrationState(
  'asana',
  {
    connected: true,
    savedResources: [{ id: 'r-1', externalResourceId: 'p-1', name: 'Launch', resourceType: 'projects' }],
  },
  '2026-01-01T00:00:00.000Z',
);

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

  const seconds = (result: { current: ReturnType<typeof useAppRecorder> }) =>
    result.current.flow.getSnapshot().clock.seconds;

  it('starts every recording with the 60-second limit and an automatic stop that only logs', () => {
    const log = vi.spyOn(console, 'log').mockImplementation(() => undefined);
    const { result } = renderHook(() => useAppRecorder());
    act(() => result.current.flow.listTools([ASANA], false));

    act(() => result.current.flow.dispatch({ type: 'tap', repeat: false }));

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

    expect(seconds(result)).toBe(2);
  });

  it('gives a recording that follows another at once its own clock from 0', () => {
    const { result } = renderHook(() => useAppRecorder());
    startFakeRecording(1);
    act(() => void vi.advanceTimersByTime(3000));

    // The first recording's end and the second's start arrive together: isRecording never drops.
    act(() => fakeRecorder.set({ recordingId: 2 }));
    expect(seconds(result)).toBe(0);
    act(() => void vi.advanceTimersByTime(2000));

    expect(seconds(result)).toBe(2);
  });

  it('guards leaving the page only while a recording runs', () => {
    renderHook(() => useAppRecorder());
    expect(leavePage().defaultPrevented).toBe(false);

    startFakeRecording(1);
    expect(leavePage().defaultPrevented).toBe(true);

    stopFakeRecording();
    expect(leavePage().defaultPrevented).toBe(false);
  });

  it('discards a recording with its clock and the flow’s state when the session ends', () => {
    const { result } = renderHook(() => useAppRecorder());
    act(() => result.current.flow.listTools([ASANA], false));
    startFakeRecording(1);
    act(() => void vi.advanceTimersByTime(4000));

    act(() => result.current.discardRecording());
    stopFakeRecording();

    expect(fakeRecorder.cancelRecording).toHaveBeenCalledTimes(1);
    expect(seconds(result)).toBe(0);
    expect(result.current.flow.getSnapshot().pick.toolId).toBeNull();
  });

  it('hands the flow’s stop and cancel to the recorder', () => {
    const { result } = renderHook(() => useAppRecorder());
    startFakeRecording(1);

    act(() => result.current.flow.dispatch({ type: 'cancel' }));
    act(() => result.current.flow.dispatch({ type: 'stop' }));

    expect(fakeRecorder.cancelRecording).toHaveBeenCalledTimes(1);
    expect(fakeRecorder.stopRecording).toHaveBeenCalledTimes(1);
  });
});
