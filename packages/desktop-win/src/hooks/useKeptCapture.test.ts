import { act, renderHook, waitFor } from '@testing-library/react';
import { useSyncExternalStore } from 'react';
import type { KeptCaptureTexts } from '@quorvane/shell-api';
import { createShellDouble, type ShellDouble } from '@quorvane/shell-api/double';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { createAudioRecorder } from '../recorder/audioRecorder';
import type { FlowTarget } from '../recorder/captureFlow';
import { createCaptureFlow, type CaptureFlowStore } from '../recorder/captureFlowStore';
import { toIntegrationState } from '../services/integrationRows';
import {
  MAX_KEPT_CHARS,
  MAX_KEPT_STATE_CHARS,
  forgetKept,
  keepPick,
  keptPick,
  loadKept,
} from '../recorder/keptCapture';
import { DUPLICATE_WARNING } from '../services/taskCreate';
import { useKeptCapture } from './useKeptCapture';

const ASANA: FlowTarget = {
  toolId: 'row-asana',
  toolName: 'Asana',
  toolKey: 'asana',
  destinationId: '1202',
  destinationName: 'Product Roadmap',
};
const PICK = { toolId: 'row-asana', destinationId: '1202', destinationName: 'Product Roadmap' };
const ASANA_TOOL = toIntegrationState(
  'asana',
  {
    id: 'row-asana',
    connected: true,
    savedResources: [{ id: 'r-1', externalResourceId: '1202', name: 'Product Roadmap', resourceType: 'projects' }],
  },
  '2026-01-01T00:00:00.000Z',
);
const AUDIO = [26, 69, 223, 163, 1, 2, 3];

/**
 * One page's life: the recorder (without a microphone: a take is held the way a reload holds it) and
 * a capture flow whose create requests the test answers; transcriptions never answer by themselves.
 */
function page() {
  const recorder = createAudioRecorder();
  let created: (value: { url: string | null }) => void = () => undefined;
  const flow = createCaptureFlow({
    recorder: {
      getSnapshot: recorder.getSnapshot,
      subscribe: recorder.subscribe,
      startRecording: vi.fn(),
      stopRecording: vi.fn(),
      clearRecording: recorder.clearRecording,
      cancelRecording: vi.fn(),
      cancelStart: vi.fn(),
    },
    services: {
      transcribe: () => new Promise(() => undefined),
      create: () => new Promise((resolve) => (created = resolve)),
      notify: () => Promise.resolve(),
      session: () => 1,
    },
  });
  flow.attach();
  flow.listTools([ASANA_TOOL], false);
  const restoreRecording = vi.fn(recorder.restoreRecording);
  const heldRecordingId = () => recorder.getSnapshot().audioBlobId;
  /** The page's shell as the application renders it, signed in as `account`. */
  const useShell = (account: string | null, recording: boolean) => {
    const held = useSyncExternalStore(recorder.subscribe, recorder.getSnapshot);
    useKeptCapture(
      {
        flow,
        audioBlob: held.audioBlob,
        audioBlobId: held.audioBlobId,
        isRecording: recording,
        recordingElapsed: held.restoredElapsed ?? 0,
        heldRecordingId,
        restoreRecording,
      },
      account,
      interrupted,
    );
  };
  const interrupted = vi.fn();
  interface Shown {
    signedIn: string | null;
    recording?: boolean;
  }
  const render = (account: string | null) =>
    renderHook<void, Shown>(({ signedIn, recording }) => useShell(signedIn, recording ?? false), {
      initialProps: { signedIn: account },
    });
  return { recorder, flow, restoreRecording, interrupted, render, answerCreate: () => created({ url: null }) };
}

type Page = ReturnType<typeof page>;

/** A page loaded anew: it reads what the shell keeps before it renders. */
async function pageLoaded(): Promise<Page> {
  await loadKept();
  return page();
}

/** A finished take of four seconds, held by the recorder and taken by the flow for transcription. */
function recordTake(shown: Page) {
  act(() => {
    shown.recorder.restoreRecording(new Blob([new Uint8Array(AUDIO)], { type: 'audio/mp4' }), 4);
    shown.flow.show();
  });
}

function review(flow: CaptureFlowStore) {
  act(() => {
    flow.dispatch({ type: 'transcribed', request: 1, transcript: 'Plan the roadmap.', parse: { title: 'Roadmap' } });
    flow.dispatch({ type: 'edit', field: 'title', value: 'Roadmap, edited' });
  });
}

let shell: ShellDouble;
let kept: KeptCaptureTexts;
let restoreShell: () => void;

beforeEach(async () => {
  shell = createShellDouble();
  kept = shell.simulateKeptCapture();
  restoreShell = shell.install();
  await loadKept();
});

afterEach(() => {
  restoreShell();
  vi.restoreAllMocks();
});

const stored = () => kept.state;
const keptTake = () => waitFor(() => expect(stored()).toContain('"recording":{'), { timeout: 10_000 });
/** The writes the page handed the shell from the `from`th call on, in order. */
const writesFrom = (from: number) =>
  shell.calls.slice(from).filter(({ cmd }) => cmd === 'save_kept_capture' || cmd === 'clear_kept_capture');

describe('useKeptCapture: what a page loaded anew brings back', () => {
  it.each<{ name: string; before: (shown: Page) => Promise<void> | void; account: string; expected: object }>([
    {
      name: 'a review with its edits and its take, warning of a send that was out',
      before: async (shown) => {
        recordTake(shown);
        review(shown.flow);
        act(() => shown.flow.dispatch({ type: 'send' }));
        await keptTake();
      },
      account: 'user-1',
      expected: {
        road: {
          kind: 'reviewing',
          error: DUPLICATE_WARNING,
          held: {
            parse: { title: 'Roadmap, edited' },
            arrived: { title: 'Roadmap' },
            transcript: 'Plan the roadmap.',
            target: ASANA,
            take: 1,
          },
        },
      },
    },
    {
      name: 'a take that was being transcribed, held to be offered again',
      before: (shown) => {
        recordTake(shown);
        return keptTake();
      },
      account: 'user-1',
      expected: { road: { kind: 'idle', error: null }, lastTaken: 0 },
    },
    {
      name: 'a take whose transcription failed, with the failure and its Retry',
      before: async (shown) => {
        recordTake(shown);
        act(() => shown.flow.dispatch({ type: 'transcriptionFailed', request: 1, error: 'Could not transcribe.' }));
        await keptTake();
        await waitFor(() => expect(stored()).toContain('Could not transcribe.'));
      },
      account: 'user-1',
      expected: { road: { kind: 'failed', error: 'Could not transcribe.', take: { id: 1 } } },
    },
  ])('$name', async ({ before, account, expected }) => {
    const first = page();
    first.render('user-1');
    await before(first);

    const next = await pageLoaded();
    next.render(account);
    expect(next.flow.getSnapshot()).toMatchObject(expected);
    expect(next.restoreRecording).toHaveBeenCalledWith(expect.any(Blob), 4);
    const held = next.recorder.getSnapshot();
    expect(held).toMatchObject({ audioBlobId: 1, restoredElapsed: 4 });
    expect([...new Uint8Array(await held.audioBlob!.arrayBuffer())]).toEqual(AUDIO);
    expect(held.audioBlob!.type).toBe('audio/mp4');
  });

  it.each<[string, (shown: Page, rendered: ReturnType<Page['render']>) => void]>([
    ['another account signs in', () => undefined],
    ['the user signed out first', (_shown, rendered) => rendered.rerender({ signedIn: null })],
    ['the next sign-in began on the card (a new session)', () => forgetKept()],
  ])('brings back nothing and keeps nothing of another session when %s', async (_case, end) => {
    const first = page();
    const rendered = first.render('user-1');
    recordTake(first);
    review(first.flow);
    await keptTake();
    keepPick(PICK);
    expect(keptPick()).toEqual(PICK);
    end(first, rendered);

    const next = await pageLoaded();
    next.render('user-2');
    expect(next.flow.getSnapshot().road.kind).toBe('idle');
    expect(next.restoreRecording).not.toHaveBeenCalled();
    expect(keptPick()).toBeNull();
    expect(JSON.parse(stored()!)).toEqual({
      account: 'user-2',
      pick: null,
      review: null,
      recording: null,
      live: false,
    });
  });

  it('never keeps a take without the review it belongs to: a created task drops both in one write', async () => {
    const first = page();
    first.render('user-1');
    recordTake(first);
    review(first.flow);
    await keptTake();
    const from = shell.calls.length;
    act(() => first.flow.dispatch({ type: 'send' }));
    await act(async () => first.answerCreate());
    await waitFor(() => expect(JSON.parse(stored()!)).toMatchObject({ review: null, recording: null }));
    expect(
      writesFrom(from).map(({ cmd, args }) => (args.part === 'state' ? JSON.parse(String(args.text)) : [cmd, args])),
    ).toEqual([
      expect.objectContaining({ review: expect.objectContaining({ sending: true }), recording: expect.any(Object) }),
      expect.objectContaining({ review: null, recording: null }),
      ['clear_kept_capture', { part: 'audio' }],
    ]);
    expect(kept.audio).toBeNull();
  });

  it('writes the take’s audio once, not again with every edit of its review', async () => {
    const first = page();
    first.render('user-1');
    recordTake(first);
    await keptTake();
    const from = shell.calls.length;
    review(first.flow);
    act(() => first.flow.dispatch({ type: 'edit', field: 'title', value: 'Roadmap, edited again' }));
    await waitFor(() => expect(stored()).toContain('Roadmap, edited again'));
    const audio = btoa(String.fromCharCode(...AUDIO));
    const writes = writesFrom(from);
    expect(writes.length).toBeGreaterThan(0);
    expect(writes.map(({ args }) => args.part)).not.toContain('audio');
    expect(writes.filter(({ args }) => String(args.text).includes(audio))).toEqual([]);
    expect(kept.audio).toBe(`1:${audio}`);
  });
});

describe('useKeptCapture: stored state that cannot be read back', () => {
  const valid = {
    account: 'user-1',
    pick: PICK,
    review: null,
    recording: { id: 3, type: 'audio/mp4', elapsedSeconds: 4, failure: null },
  };

  it.each<[string, string]>([
    ['not JSON', '{"account":"user-1",'],
    ['larger than anything kept', JSON.stringify({ ...valid, pad: 'x'.repeat(MAX_KEPT_STATE_CHARS) })],
    ['no account', JSON.stringify({ ...valid, account: 7 })],
    ['a review of another form', JSON.stringify({ ...valid, review: { parse: 'Roadmap' } })],
    ['a take of another form', JSON.stringify({ ...valid, recording: { ...valid.recording, elapsedSeconds: -1 } })],
  ])('ignores stored state with %s, with a warning; the page works on', async (_case, text) => {
    const warn = vi.spyOn(console, 'warn').mockImplementation(() => undefined);
    kept.state = text;
    const next = await pageLoaded();
    next.render('user-1');
    expect(warn).toHaveBeenCalledWith(expect.stringContaining('Dropped the kept capture state'));
    expect(next.restoreRecording).not.toHaveBeenCalled();
    expect(next.flow.getSnapshot().road.kind).toBe('idle');
    expect(JSON.parse(stored()!)).toEqual({
      account: 'user-1',
      pick: null,
      review: null,
      recording: null,
      live: false,
    });
    // What the user makes from here on is kept as usual.
    recordTake(next);
    return keptTake();
  });

  it.each<[string, string | null, string]>([
    ['is not base64', '3:%%%', 'not base64'],
    ['is missing', null, 'audio is missing'],
    ['is another take’s', `4:${btoa('abc')}`, 'audio is missing'],
  ])('drops a take whose audio %s, with a warning, and brings back the rest', async (_case, audio, warning) => {
    const warn = vi.spyOn(console, 'warn').mockImplementation(() => undefined);
    kept.state = JSON.stringify(valid);
    kept.audio = audio;
    const next = await pageLoaded();
    next.render('user-1');
    expect(warn).toHaveBeenCalledWith(expect.stringContaining(warning));
    expect(next.restoreRecording).not.toHaveBeenCalled();
    expect(keptPick()).toEqual(PICK);
  });

  it('keeps the rest without the take when the take is too large to keep', { timeout: 60_000 }, async () => {
    const warn = vi.spyOn(console, 'warn').mockImplementation(() => undefined);
    const first = page();
    first.render('user-1');
    act(() => {
      first.recorder.restoreRecording(new Blob([new Uint8Array(MAX_KEPT_CHARS)]), 60);
      first.flow.dispatch({ type: 'error', text: 'Held.' });
    });
    // Reading out four megabytes takes a while on a busy machine.
    await waitFor(() => expect(warn).toHaveBeenCalledWith(expect.stringContaining('too large to keep')), {
      timeout: 30_000,
    });
    expect(JSON.parse(stored()!)).toMatchObject({ account: 'user-1', recording: null });
  });
});

describe('useKeptCapture: a take being recorded when the page ended', () => {
  it('is said to be lost on the next page, once, and nothing of it is brought back', async () => {
    const first = page();
    const rendered = first.render('user-1');
    rendered.rerender({ signedIn: 'user-1', recording: true });
    expect(JSON.parse(stored()!)).toMatchObject({ live: true, recording: null });

    const next = await pageLoaded();
    next.render('user-1');
    expect(next.interrupted).toHaveBeenCalledTimes(1);
    expect(next.restoreRecording).not.toHaveBeenCalled();
    expect(JSON.parse(stored()!)).toMatchObject({ live: false });
    const third = await pageLoaded();
    third.render('user-1');
    expect(third.interrupted).not.toHaveBeenCalled();
  });

  it('is not mentioned once it stopped, nor for another account', async () => {
    const first = page();
    const rendered = first.render('user-1');
    rendered.rerender({ signedIn: 'user-1', recording: true });
    rendered.rerender({ signedIn: 'user-1', recording: false });
    const next = await pageLoaded();
    next.render('user-1');
    expect(next.interrupted).not.toHaveBeenCalled();

    rendered.rerender({ signedIn: 'user-1', recording: true });
    const other = await pageLoaded();
    other.render('user-2');
    expect(other.interrupted).not.toHaveBeenCalled();
  });
});

describe('useKeptCapture: a shell that does not keep', () => {
  it('starts with nothing kept when the shell cannot read, and keeps on writing', async () => {
    const warn = vi.spyOn(console, 'warn').mockImplementation(() => undefined);
    kept.state = JSON.stringify({ account: 'user-1', pick: PICK, review: null, recording: null });
    shell.handle('load_kept_capture', () => {
      throw 'Failed to read the kept capture: Permission denied (os error 13)';
    });
    const next = await pageLoaded();
    next.render('user-1');
    expect(warn).toHaveBeenCalledWith(
      '[keptCapture] Could not read the kept capture:',
      expect.stringContaining('denied'),
    );
    expect(keptPick()).toBeNull();
    recordTake(next);
    await keptTake();
  });

  it('starts with nothing kept when the shell does not answer the read in time', async () => {
    const warn = vi.spyOn(console, 'warn').mockImplementation(() => undefined);
    shell.hold('load_kept_capture');
    vi.useFakeTimers();
    try {
      const loaded = loadKept();
      await vi.advanceTimersByTimeAsync(5000);
      await loaded;
    } finally {
      vi.useRealTimers();
    }
    expect(warn).toHaveBeenCalledWith('[keptCapture] Could not read the kept capture:', expect.any(Error));
  });

  it('keeps the pick and the take without a review too large to keep', async () => {
    const warn = vi.spyOn(console, 'warn').mockImplementation(() => undefined);
    const first = page();
    first.render('user-1');
    recordTake(first);
    act(() => {
      first.flow.dispatch({
        type: 'transcribed',
        request: 1,
        transcript: 'Plan the roadmap.',
        parse: { title: 'x'.repeat(MAX_KEPT_STATE_CHARS) },
      });
    });
    await waitFor(() => expect(warn).toHaveBeenCalledWith(expect.stringContaining('review is too large to keep')));
    expect(JSON.parse(stored()!)).toMatchObject({ account: 'user-1', review: null, recording: { id: 1 } });
  });
});
