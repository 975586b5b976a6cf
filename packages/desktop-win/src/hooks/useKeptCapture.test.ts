import { act, renderHook, waitFor } from '@testing-library/react';
import { afterEach, describe, expect, it, vi } from 'vitest';
import type { FlowTarget } from '../recorder/captureFlow';
import { createCaptureFlow, type CaptureFlowStore } from '../recorder/captureFlowStore';
import { keptPick, keepPick } from '../recorder/keptCapture';
import { DUPLICATE_WARNING } from '../services/taskCreate';
import { useKeptCapture, type KeptCaptureParts } from './useKeptCapture';

const ASANA: FlowTarget = {
  toolId: 'row-asana',
  toolName: 'Asana',
  toolKey: 'asana',
  destinationId: '1202',
  destinationName: 'Product Roadmap',
};

/** One page's life: a capture flow whose requests never answer, and the recorder's parts. */
function page() {
  const flow = createCaptureFlow({
    recorder: {
      getSnapshot: () => ({ isRecording: false, recordingId: 0, audioBlobId: null, stream: null }),
      startRecording: vi.fn(),
      stopRecording: vi.fn(),
      clearRecording: vi.fn(),
      cancelRecording: vi.fn(),
    },
    // Requests that never answer: the state stays where the test put it.
    services: {
      transcribe: () => new Promise(() => undefined),
      create: () => new Promise(() => undefined),
      session: () => 1,
    },
  });
  const parts: KeptCaptureParts = {
    flow,
    audioBlob: null,
    audioBlobId: null,
    recordingElapsed: 4,
    restoreRecording: vi.fn(() => 7),
    restoreClock: vi.fn(),
  };
  return { flow, parts };
}

function reviewed(flow: CaptureFlowStore, audio: Blob) {
  act(() => {
    flow.dispatch({ type: 'offer', recording: { id: 2, audio, elapsedSeconds: 4 }, target: ASANA });
    flow.dispatch({ type: 'transcribed', request: 1, transcript: 'Plan the roadmap.', parse: { title: 'Roadmap' } });
    flow.dispatch({ type: 'edit', field: 'title', value: 'Roadmap, edited' });
  });
}

afterEach(() => sessionStorage.clear());

describe('useKeptCapture', () => {
  it('brings back the review with its edits and its take after the page loaded anew, warning of a send that was out', async () => {
    const audio = new Blob([new Uint8Array([26, 69, 223, 163, 1, 2, 3])], { type: 'audio/webm' });
    const first = page();
    const { rerender } = renderHook(({ parts }) => useKeptCapture(parts, 'user-1'), {
      initialProps: { parts: first.parts },
    });
    // The recorder publishes the finished take, which the flow then takes.
    rerender({ parts: { ...first.parts, audioBlob: audio, audioBlobId: 2 } });
    reviewed(first.flow, audio);
    act(() => first.flow.dispatch({ type: 'send' }));
    await waitFor(() => expect(sessionStorage.getItem('quorvane.keptCapture')).toContain('"audio"'));

    const next = page();
    renderHook(() => useKeptCapture(next.parts, 'user-1'));
    expect(next.parts.restoreClock).toHaveBeenCalledWith(4);
    const [[restored]] = vi.mocked(next.parts.restoreRecording).mock.calls as [[Blob]];
    expect(new Uint8Array(await restored.arrayBuffer())).toEqual(new Uint8Array(await audio.arrayBuffer()));
    expect(restored.type).toBe('audio/webm');
    expect(next.flow.getSnapshot()).toMatchObject({
      phase: 'idle',
      review: true,
      parse: { title: 'Roadmap, edited' },
      transcript: 'Plan the roadmap.',
      target: ASANA,
      error: DUPLICATE_WARNING,
      recording: 7,
    });
  });

  it('never brings back another account’s state, and forgets its own at sign-out', () => {
    const first = page();
    const signedIn: { account: string | null } = { account: 'user-1' };
    const { rerender } = renderHook(({ account }) => useKeptCapture(first.parts, account), { initialProps: signedIn });
    reviewed(first.flow, new Blob(['x']));
    keepPick({ toolId: 'row-asana', destinationId: '1202', destinationName: 'Product Roadmap' });
    expect(keptPick()).toMatchObject({ destinationId: '1202' });

    const other = page();
    renderHook(() => useKeptCapture(other.parts, 'user-2'));
    expect(other.flow.getSnapshot().parse).toBeNull();
    expect(keptPick()).toBeNull();

    reviewed(first.flow, new Blob(['y']));
    rerender({ account: null });
    expect(sessionStorage.getItem('quorvane.keptCapture')).toBeNull();
  });
});
