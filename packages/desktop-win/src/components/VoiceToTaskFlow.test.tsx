import '@testing-library/jest-dom/vitest';
import { act, cleanup, render, screen, waitFor, within } from '@testing-library/react';
import userEvent from '@testing-library/user-event';
import { useEffect, useState, type ReactNode } from 'react';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { apiClient } from '../api/client';
import { ToastProvider } from '../contexts/ToastProvider';
import { IntegrationContext } from '../contexts/integrationContextValue';
import { fakeRecorder } from '../hooks/testing/fakeAudioRecorder';
import { CaptureFlowContext, CaptureLevelsContext } from '../contexts/captureFlowContext';
import { useAppRecorder } from '../hooks/useAppRecorder';
import { useFlowToasts } from '../hooks/useFlowToasts';
import { heldParse, pendingReview, type CaptureFlowState } from '../recorder/captureFlow';
import type { CaptureFlowStore } from '../recorder/captureFlowStore';
import { pickedTool } from '../recorder/capturePick';
import { installSessionStore, storedPair, type SessionStoreDouble } from '../lib/testing/sessionStore';
import { toIntegrationState } from '../services/integrationRows';
import { loadKept } from '../recorder/keptCapture';
import { clearAuthToken } from '../services/tokenStore';
import { unreachableOrigin, useScriptedBackend, type Reply } from '../services/testing/scriptedBackend';
import type { EnabledIntegrationType } from '../config/integrationRegistry';
import type { IntegrationState } from '../types/integrations';
import { VoiceToTaskFlow } from './VoiceToTaskFlow';

vi.mock('../useAudioRecorder', () => import('../hooks/testing/fakeAudioRecorder'));

// The shell's capture flow of the rendered harness, and the road stages it went through.
const shell = { flow: null as CaptureFlowStore | null, roads: [] as CaptureFlowState['road']['kind'][] };
const flowState = () => shell.flow!.getSnapshot();
const held = () => heldParse(flowState());
const toolName = () => pickedTool(flowState().pick)?.name;
const destination = () => flowState().pick.destination;

const NOW = '2026-01-01T00:00:00.000Z';

function tool(key: EnabledIntegrationType, row: Record<string, unknown> = {}): IntegrationState {
  return toIntegrationState(key, { connected: true, ...row }, NOW);
}

function saved(id: string, name: string) {
  return { id: `row-${id}`, externalResourceId: id, name, resourceType: 'projects', sortOrder: 0, isAvailable: true };
}

const transcribed = (title: string, transcript = `${title}.`): Reply => ({
  json: { success: true, data: { transcript, parsedTask: { title, priority: 'high' } } },
});

function fieldOf(body: string, name: string): string | undefined {
  return new RegExp(`name="${name}"(?:; filename="[^"]*")?\\r\\n(?:Content-Type: [^\\r]*\\r\\n)?\\r\\n([^\\r]*)`).exec(
    body,
  )?.[1];
}

interface HarnessProps {
  integrations: IntegrationState[];
  loading?: boolean;
  onOpenIntegrations?: () => void;
  children?: ReactNode;
}

/** The shell's toasts, as the application shell connects them. */
function ShellToasts({ flow }: { flow: CaptureFlowStore }) {
  useFlowToasts(flow);
  return null;
}

/** The shell's recorder (on a fake microphone) and capture flow, and a shared integration list around the view. */
function Harness({ integrations, loading = false, onOpenIntegrations }: HarnessProps) {
  const { flow, levels } = useAppRecorder();
  const [list, setList] = useState(integrations);
  const [mounted, setMounted] = useState(true);
  useEffect(() => {
    shell.flow = flow;
    return flow.subscribe(() => {
      const { kind } = flow.getSnapshot().road;
      if (shell.roads.at(-1) !== kind) shell.roads.push(kind);
    });
  }, [flow]);
  const context = {
    integrations: list,
    loading,
    error: null,
    primaryIntegrationType: null,
    effectivePrimaryIntegrationType: null,
    setIntegrations: setList,
    setError: () => undefined,
    refetchIntegrations: async () => undefined,
  };
  return (
    <ToastProvider>
      <ShellToasts flow={flow} />
      <CaptureFlowContext.Provider value={flow}>
        <CaptureLevelsContext.Provider value={levels}>
          <IntegrationContext.Provider value={context}>
            <button type="button" onClick={() => setMounted((shown) => !shown)}>
              toggle view
            </button>
            <output data-testid="defaults">
              {list.map((entry) => `${entry.name}:${entry.defaultProject}`).join(',')}
            </output>
            {mounted && <VoiceToTaskFlow turboMode={false} {...(onOpenIntegrations ? { onOpenIntegrations } : {})} />}
          </IntegrationContext.Provider>
        </CaptureLevelsContext.Provider>
      </CaptureFlowContext.Provider>
    </ToastProvider>
  );
}

/** A recording of `seconds` on the shell's clock, finished and held by the shell. */
async function record(seconds: number, recordingId: number) {
  vi.useFakeTimers({ toFake: ['setInterval', 'clearInterval'] });
  try {
    act(() => fakeRecorder.set({ isRecording: true, recordingId }));
    act(() => {
      vi.advanceTimersByTime(seconds * 1000 + 100);
    });
    act(() => fakeRecorder.set({ isRecording: false }));
  } finally {
    vi.useRealTimers();
  }
  act(() => fakeRecorder.set({ audioBlob: new Blob([`take ${recordingId}`], { type: 'audio/webm' }) }));
}

describe('VoiceToTaskFlow', () => {
  const backend = useScriptedBackend();
  let store: SessionStoreDouble;
  let errors: ReturnType<typeof vi.spyOn>;
  beforeEach(async () => {
    fakeRecorder.reset();
    fakeRecorder.clearRecording.mockImplementation(() => fakeRecorder.set({ audioBlob: null }));
    store = installSessionStore(storedPair('access-1', 'refresh-1'));
    await loadKept();
    errors = vi.spyOn(console, 'error').mockImplementation(() => undefined);
    backend.answer('GET', '/api/asana/containers', { json: { success: true, data: { containers: [] } } });
    backend.answer('GET', '/api/notion/containers', {
      json: { success: true, data: { containers: [{ id: 'db-2', name: 'Reading list' }] } },
    });
  });
  afterEach(() => {
    cleanup();
    store.restore();
    vi.restoreAllMocks();
    shell.flow = null;
    shell.roads = [];
  });

  const tileNames = () =>
    screen.getAllByRole('img', { name: / logo$/ }).map((logo) => logo.getAttribute('alt')!.replace(' logo', ''));

  it.each([
    ['two tools without flags are ordered by name', [tool('notion'), tool('asana')], ['Asana', 'Notion'], []],
    [
      'an acting primary comes first as the active fallback',
      [tool('asana'), tool('notion', { isEffectivePrimaryIntegration: true })],
      ['Notion', 'Asana'],
      ['Active fallback'],
    ],
    [
      'the chosen primary that also acts is only "Primary"',
      [tool('asana'), tool('notion', { isEffectivePrimaryIntegration: true, isPrimaryIntegration: true })],
      ['Notion', 'Asana'],
      ['Primary'],
    ],
    [
      'a tool that is not connected gets no tile',
      [tool('asana'), toIntegrationState('notion', undefined, NOW)],
      ['Asana'],
      [],
    ],
  ])('tiles: %s', (_name, integrations, order, chips) => {
    render(<Harness integrations={integrations} />);
    expect(tileNames()).toEqual(order);
    for (const chip of ['Primary', 'Active fallback']) {
      if (chips.includes(chip)) expect(screen.getByText(chip)).toBeInTheDocument();
      else expect(screen.queryByText(chip)).toBeNull();
    }
  });

  it('selects the first tile and its default destination, and tells the shell', async () => {
    render(
      <Harness
        integrations={[
          tool('asana', { savedResources: [saved('p-1', 'Launch'), saved('p-2', 'Ops')] }),
          tool('notion'),
        ]}
      />,
    );
    expect(toolName()).toBe('Asana');
    expect(destination()).toEqual({ id: 'p-1', name: 'Launch' });
    expect(screen.getByText('Tap the orb to start')).toBeInTheDocument();
    expect(screen.getByText('2 saved Projects')).toBeInTheDocument();
    expect(screen.getByRole('button', { name: 'Unsave Destination' })).toBeInTheDocument();
    expect(screen.getByRole('note', { name: 'Privacy notice' })).toHaveTextContent(
      'Audio is deleted after transcription.',
    );
  });

  it.each<[string, object, string, { id: string; name: string }]>([
    [
      'the tool and destination picked',
      { toolId: 'row-notion', destinationId: 'n-9', destinationName: 'Inbox' },
      'Notion',
      { id: 'n-9', name: 'Inbox' },
    ],
    [
      'the tool picked, with its default destination',
      { toolId: 'row-notion', destinationId: null, destinationName: null },
      'Notion',
      { id: 'n-1', name: 'Home' },
    ],
    [
      'the first tile for a tool no longer connected',
      { toolId: 'row-todoist', destinationId: 't-1', destinationName: 'T' },
      'Asana',
      { id: 'p-1', name: 'Launch' },
    ],
  ])('selects what was picked before the page loaded anew: %s', async (_case, pick, name, picked) => {
    store.kept.state = JSON.stringify({ account: 'u-1', pick, review: null, recording: null });
    await loadKept();
    render(
      <Harness
        integrations={[
          tool('asana', { id: 'row-asana', savedResources: [saved('p-1', 'Launch')] }),
          tool('notion', { id: 'row-notion', savedResources: [saved('n-1', 'Home')] }),
        ]}
      />,
    );
    expect(toolName()).toBe(name);
    expect(destination()).toEqual(picked);
  });

  it('shows the way to connect a tool when none is, and the orb asks for a tile', async () => {
    const open = vi.fn();
    render(
      <Harness
        integrations={[toIntegrationState('asana', undefined, NOW)]}

        onOpenIntegrations={open}
      />,
    );
    const region = screen.getByRole('region', { name: 'Get started with Quorvane' });
    expect(within(region).getByRole('heading', { name: 'Connect your first tool' })).toBeInTheDocument();
    await userEvent.click(within(region).getByRole('button', { name: 'Connect a platform' }));
    expect(open).toHaveBeenCalledOnce();
    expect(screen.getByText('Select platform & project')).toBeInTheDocument();
    await userEvent.click(screen.getByRole('button', { name: 'Start recording' }));
    expect(
      await screen.findByText('Pick an integration tile first to choose where your task lands.'),
    ).toBeInTheDocument();
    expect(fakeRecorder.startRecording).not.toHaveBeenCalled();
  });

  it('asks for a destination when the tool has none, and records once one is picked', async () => {
    render(<Harness integrations={[tool('notion')]} />);
    expect(screen.getByText('Select platform & project')).toBeInTheDocument();
    await userEvent.click(screen.getByRole('button', { name: 'Start recording' }));
    expect(await screen.findByText('Pick a destination project before recording.')).toBeInTheDocument();

    await userEvent.click(screen.getByRole('button', { name: 'Select Notion database' }));
    await userEvent.click(await screen.findByRole('button', { name: 'Reading list' }));
    // The pick becomes the tool's default in memory.
    expect(screen.getByTestId('defaults')).toHaveTextContent('Notion:db-2');
    await userEvent.click(screen.getByRole('button', { name: 'Start recording' }));
    expect(fakeRecorder.startRecording).toHaveBeenCalledWith(60, expect.any(Function));
  });

  it('shows the placeholders while the list loads', () => {
    render(<Harness integrations={[]} loading />);
    expect(screen.getAllByText('Loading your platforms...').map((line) => line.getAttribute('aria-live'))).toEqual([
      null,
      'polite',
    ]);
    // Nothing can be chosen yet: the status line does not ask for a choice.
    expect(screen.queryByText('Select platform & project')).toBeNull();
    expect(screen.queryByRole('region', { name: 'Get started with Quorvane' })).toBeNull();
  });

  it('leaves the already selected tile without a destination when it is chosen again', async () => {
    render(<Harness integrations={[tool('asana', { savedResources: [saved('p-1', 'Launch')] })]} />);
    await userEvent.click(screen.getByRole('button', { name: /^Asana logo/ }));
    expect(screen.getByText('Select platform & project')).toBeInTheDocument();
    expect(destination()).toBeNull();
  });

  it.each([
    [2, false, '2000'],
    [1, true, '1000'],
    [0, true, '0'],
  ])(
    'a %i-second recording: the short dialog asks first (%s), then it is sent with duration %s',
    async (seconds, asks, duration) => {
      backend.answer('POST', '/api/transcribe', transcribed('Call the bank'));
      render(<Harness integrations={[tool('asana', { savedResources: [saved('p-1', 'Launch')] })]} />);
      await record(seconds, 1);
      if (asks) {
        const dialog = await screen.findByRole('alertdialog');
        expect(dialog).toHaveTextContent(seconds === 1 ? 'Your recording was 1.0 seconds.' : 'shorter than a second');
        expect(backend.requests.filter((request) => request.method === 'POST')).toHaveLength(0);
        await userEvent.click(within(dialog).getByRole('button', { name: 'Send Anyway' }));
      }
      await waitFor(() => expect(held()?.parse).toEqual({ title: 'Call the bank', priority: 'high' }));
      const [upload] = backend.requestsTo('POST', '/api/transcribe');
      expect(upload!.headers['content-type']).toMatch(/^multipart\/form-data; boundary=/);
      expect(upload!.body).toContain('name="audio"; filename="recording.webm"');
      expect(fieldOf(upload!.body, 'integrationType')).toBe('asana');
      expect(fieldOf(upload!.body, 'duration')).toBe(duration);
      expect(held()).toMatchObject({ transcript: 'Call the bank.' });
      expect(shell.roads.slice(-2)).toEqual(['transcribing', 'reviewing']);
      expect(pendingReview(flowState())).toBe(true);
      expect(
        within(await screen.findByRole('dialog', { name: 'Review Task' }, { timeout: 3000 })).getByLabelText('Title'),
      ).toHaveValue('Call the bank');
    },
  );

  it('says the stage the orb shows from the tap to the review, the hand-over after the stop included', async () => {
    let answer = () => undefined as void;
    backend.answer('POST', '/api/transcribe', {
      ...transcribed('Call the bank'),
      after: new Promise<void>((resolve) => (answer = resolve)),
    });
    render(<Harness integrations={[tool('asana', { savedResources: [saved('p-1', 'Launch')] })]} />);
    const line = () => screen.getByText(/^(Tap the orb to start|Starting\.\.\.|Recording\.\.\.|Processing\.\.\.)$/);
    // The busy line and the parts shown only while nothing runs (the privacy notice, the turbo switch).
    const below = () =>
      [
        screen.queryByText('Processing voice recording...') && 'busy',
        screen.queryByRole('note', { name: 'Privacy notice' }) && 'privacy',
      ]
        .filter(Boolean)
        .join(' ');
    const seen: [string | null, string, string][] = [];
    const note = () => seen.push([line().textContent, flowState().take.kind, below()]);
    note();
    act(() => fakeRecorder.set({ phase: 'starting', phaseTake: 1 }));
    note();
    vi.useFakeTimers({ toFake: ['setInterval', 'clearInterval'] });
    try {
      // The microphone, held from the start until the take is handed over.
      const stream = { getAudioTracks: () => [], getTracks: () => [] } as unknown as MediaStream;
      act(() => fakeRecorder.set({ isRecording: true, recordingId: 1, stream }));
      note();
      act(() => {
        vi.advanceTimersByTime(3100);
      });
      // Stopped, the microphone still held and nothing handed over yet: the orb already shows processing.
      act(() => fakeRecorder.set({ isRecording: false }));
      note();
    } finally {
      vi.useRealTimers();
    }
    act(() => fakeRecorder.set({ stream: null, audioBlob: new Blob(['take 1'], { type: 'audio/webm' }) }));
    expect(await screen.findByText('Processing voice recording...')).toBeInTheDocument();
    note();
    // From the stop on the view says what runs, and does not change again as the upload begins.
    expect(seen).toEqual([
      ['Tap the orb to start', 'off', 'privacy'],
      ['Starting...', 'starting', ''],
      ['Recording...', 'recording', ''],
      ['Processing...', 'stopping', 'busy'],
      ['Processing...', 'off', 'busy'],
    ]);
    // The choice stands throughout: the line never asks for one.
    expect(screen.queryByText('Select platform & project')).toBeNull();
    answer();
    await screen.findByRole('dialog', { name: 'Review Task' }, { timeout: 3000 });
    expect(line()).toHaveTextContent('Tap the orb to start');
  });

  it('drops a short recording on Discard and sends nothing', async () => {
    render(<Harness integrations={[tool('asana', { savedResources: [saved('p-1', 'Launch')] })]} />);
    await record(1, 1);
    await userEvent.click(within(await screen.findByRole('alertdialog')).getByRole('button', { name: 'Discard' }));
    expect(fakeRecorder.clearRecording).toHaveBeenCalled();
    expect(screen.queryByRole('alertdialog')).toBeNull();
    expect(backend.requestsTo('POST', '/api/transcribe')).toHaveLength(0);
  });

  it('transcribes a recording that finished before a destination was chosen once one is', async () => {
    backend.answer('POST', '/api/transcribe', transcribed('Water the plants'));
    render(<Harness integrations={[tool('notion')]} />);
    await record(3, 1);
    expect(backend.requestsTo('POST', '/api/transcribe')).toHaveLength(0);
    await userEvent.click(screen.getByRole('button', { name: 'Select Notion database' }));
    await userEvent.click(await screen.findByRole('button', { name: 'Reading list' }));
    await waitFor(() => expect(held()?.parse).toMatchObject({ title: 'Water the plants' }));
    expect(fieldOf(backend.requestsTo('POST', '/api/transcribe')[0]!.body, 'integrationType')).toBe('notion');
  });

  it('reads an answer without a data member, and one without a parse leaves nothing to review and is not sent again', async () => {
    backend.answer('POST', '/api/transcribe', { json: { transcript: 'Hello there' } });
    render(<Harness integrations={[tool('asana', { savedResources: [saved('p-1', 'Launch')] })]} />);
    await record(3, 1);
    await waitFor(() => expect(shell.roads).toEqual(['idle', 'transcribing', 'idle']));
    expect(flowState().road).toEqual({ kind: 'idle', error: null });
    await userEvent.click(screen.getByRole('button', { name: /^Asana logo/ }));
    await userEvent.click(screen.getByRole('button', { name: /^Asana logo/ }));
    expect(backend.requestsTo('POST', '/api/transcribe')).toHaveLength(1);
  });

  it.each<[string, Reply | 'unreachable', string]>([
    [
      'a rate limit',
      { status: 429, json: { error: 'slow down', retryAfter: 7 } },
      'Too many attempts. Try again in 7s.',
    ],
    [
      'an over-long recording',
      { status: 413, json: { error: 'Payload too large' } },
      'The recording is too large to transcribe. Record up to 60 seconds and try again.',
    ],
    [
      'a server failure',
      { status: 500, json: { error: 'boom' } },
      'Quorvane ran into a problem on our end. Please try again in a moment.',
    ],
    ['a rejected upload', { status: 400, json: { error: 'Audio is not a WebM file' } }, 'Audio is not a WebM file'],
    [
      'an answer of the wrong shape',
      { json: { success: true, data: 'transcript: hi' } },
      'The transcription answer could not be read. Please try again.',
    ],
    [
      'a parse that is not a record',
      { json: { data: { transcript: 'hi', parsedTask: ['hi'] } } },
      'The transcription answer could not be read. Please try again.',
    ],
    [
      'an empty transcript',
      { json: { success: true, data: { transcript: '  ', parsedTask: null } } },
      'No speech was heard in the recording. Please try again and speak clearly.',
    ],
    [
      'a backend that cannot be reached',
      'unreachable',
      'Could not reach Quorvane. Check your connection and try again.',
    ],
  ])('shows the text for %s, keeps the recording and sends it again on Retry', async (_name, reply, text) => {
    if (reply === 'unreachable') apiClient.defaults.baseURL = await unreachableOrigin();
    else backend.answer('POST', '/api/transcribe', reply);
    render(<Harness integrations={[tool('asana', { savedResources: [saved('p-1', 'Launch')] })]} />);
    await record(3, 1);
    const alert = await screen.findByRole('alert');
    expect(alert).toHaveTextContent(text);
    expect(errors).toHaveBeenCalledWith('[VoiceToTaskFlow] Error:', expect.anything());
    expect(fakeRecorder.clearRecording).not.toHaveBeenCalled();

    apiClient.defaults.baseURL = backend.origin;
    backend.answer('POST', '/api/transcribe', transcribed('Second try'));
    await userEvent.click(within(alert).getByRole('button', { name: 'Retry' }));
    await waitFor(() => expect(held()?.parse).toMatchObject({ title: 'Second try' }));
    expect(screen.queryByRole('alert')).toBeNull();
  });

  it('drops a recording whose transcription failed when the user discards it', async () => {
    backend.answer('POST', '/api/transcribe', { status: 500, json: {} });
    render(<Harness integrations={[tool('asana', { savedResources: [saved('p-1', 'Launch')] })]} />);
    await record(3, 1);
    await userEvent.click(within(await screen.findByRole('alert')).getByRole('button', { name: 'Discard' }));
    expect(fakeRecorder.clearRecording).toHaveBeenCalled();
    expect(screen.queryByRole('alert')).toBeNull();
  });

  it('keeps a transcription error through a reload of the list', async () => {
    backend.answer('POST', '/api/transcribe', { status: 500, json: {} });
    const view = render(<Harness integrations={[tool('asana', { savedResources: [saved('p-1', 'Launch')] })]} />);
    await record(3, 1);
    await screen.findByRole('alert');
    view.rerender(<Harness integrations={[tool('asana', { savedResources: [saved('p-1', 'Launch')] })]} loading />);
    view.rerender(<Harness integrations={[tool('asana', { savedResources: [saved('p-1', 'Launch')] })]} />);
    expect(screen.getByRole('alert')).toBeInTheDocument();
  });

  describe('a recording across a remount of the view (a layout switch, a history visit)', () => {
    const integrations = () => [tool('asana', { savedResources: [saved('p-1', 'Launch')] })];
    const toggleView = () => userEvent.click(screen.getByRole('button', { name: 'toggle view' }));
    const gated = (reply: Reply) => {
      let open = () => undefined as void;
      return { reply: { ...reply, after: new Promise<void>((resolve) => (open = resolve)) }, open: () => open() };
    };

    it('keeps the review with its edits, and transcribes nothing again', async () => {
      backend.answer('POST', '/api/transcribe', transcribed('Take 1'));
      render(<Harness integrations={integrations()} />);
      await record(3, 1);
      await waitFor(() => expect(held()?.parse).toMatchObject({ title: 'Take 1' }));
      act(() => shell.flow!.dispatch({ type: 'edit', field: 'title', value: 'Take 1, edited' }));
      await toggleView();
      await toggleView();
      expect(await screen.findByRole('dialog', { name: 'Review Task' })).toBeInTheDocument();
      expect(screen.getByLabelText('Title')).toHaveValue('Take 1, edited');
      expect(backend.requestsTo('POST', '/api/transcribe')).toHaveLength(1);
    });

    it('never transcribes a take again whose parse is being sent or was refused', async () => {
      backend.answer('POST', '/api/transcribe', transcribed('Pay rent'));
      const create = gated({ status: 400, json: { error: 'Task title is too long' } });
      backend.answer('POST', '/api/tasks/create-integration', create.reply);
      render(<Harness integrations={integrations()} />);
      await record(3, 1);
      await userEvent.click(await screen.findByRole('button', { name: 'Create in Asana' }));
      await toggleView();
      await toggleView();
      create.open();
      await toggleView();
      await toggleView();
      expect(await screen.findByRole('alert')).toHaveTextContent('Task title is too long');
      expect(flowState().road.kind).toBe('reviewing');
      expect(held()).toMatchObject({ parse: { title: 'Pay rent' } });
      expect(backend.requestsTo('POST', '/api/transcribe')).toHaveLength(1);
      expect(backend.requestsTo('POST', '/api/tasks/create-integration')).toHaveLength(1);
    });

    it('finishes a send while the view is gone: the shell hears of it, and only the sent take is dropped', async () => {
      store.shell.handle('plugin:notification|is_permission_granted', () => false);
      store.shell.handle('plugin:notification|request_permission', () => 'denied');
      backend.answer('POST', '/api/transcribe', transcribed('Pay rent'));
      const create = gated({ status: 201, json: { success: true } });
      backend.answer('POST', '/api/tasks/create-integration', create.reply);
      render(<Harness integrations={integrations()} />);
      await record(3, 1);
      await userEvent.click(await screen.findByRole('button', { name: 'Create in Asana' }));
      await toggleView();
      // A take made meanwhile (in the compact HUD) is held when the send ends.
      await record(4, 2);
      backend.answer('POST', '/api/transcribe', transcribed('Call the bank'));
      create.open();
      await waitFor(() => expect(flowState().taskSuccess).toBe(true));
      expect(await screen.findByText('Task created in Asana!')).toBeInTheDocument();
      expect(fakeRecorder.clearRecording).not.toHaveBeenCalled();
      await toggleView();
      await waitFor(() => expect(held()?.parse).toMatchObject({ title: 'Call the bank' }));
      expect(backend.requestsTo('POST', '/api/transcribe')).toHaveLength(2);
    });

    it('a transcription running across a remount ends once, and its parse waits for the view', async () => {
      const answer = gated(transcribed('Late'));
      backend.answer('POST', '/api/transcribe', answer.reply);
      render(<Harness integrations={integrations()} />);
      await record(3, 1);
      await waitFor(() => expect(flowState().road.kind).toBe('transcribing'));
      await toggleView();
      answer.open();
      await waitFor(() => expect(flowState().road.kind).toBe('reviewing'));
      expect(shell.roads).toEqual(['idle', 'transcribing', 'reviewing']);
      await toggleView();
      expect(await screen.findByRole('dialog', { name: 'Review Task' })).toBeInTheDocument();
      expect(backend.requestsTo('POST', '/api/transcribe')).toHaveLength(1);
    });
  });

  it('ignores an answer that arrives after the session ended', async () => {
    let answer = () => undefined as void;
    backend.answer('POST', '/api/transcribe', {
      ...transcribed('Old session'),
      after: new Promise<void>((resolve) => (answer = resolve)),
    });
    render(<Harness integrations={[tool('asana', { savedResources: [saved('p-1', 'Launch')] })]} />);
    await record(3, 1);
    await waitFor(() => expect(backend.requestsTo('POST', '/api/transcribe')).toHaveLength(1));
    await clearAuthToken();
    answer();
    await waitFor(() => expect(flowState().road.kind).toBe('idle'));
    expect(held()).toBeNull();
  });

  it('stops the recording and says so when the microphone goes away', async () => {
    const track = new EventTarget() as EventTarget & { kind: string };
    const stream = { getAudioTracks: () => [track], getTracks: () => [track] } as unknown as MediaStream;
    render(<Harness integrations={[tool('asana', { savedResources: [saved('p-1', 'Launch')] })]} />);
    act(() => fakeRecorder.set({ isRecording: true, recordingId: 1, stream }));
    act(() => void track.dispatchEvent(new Event('ended')));
    expect(fakeRecorder.stopRecording).toHaveBeenCalled();
    expect(screen.getByRole('alert')).toHaveTextContent('The microphone stopped during the recording.');
  });
});
