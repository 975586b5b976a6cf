import '@testing-library/jest-dom/vitest';
import { act, cleanup, fireEvent, render, screen, waitFor } from '@testing-library/react';
import userEvent from '@testing-library/user-event';
import { useEffect } from 'react';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import AppWithBoundary from './App';
import { fakeRecorder } from './hooks/testing/fakeAudioRecorder';
import { useCaptureStore } from './hooks/useCaptureFlow';
import type { CaptureFlowStore } from './recorder/captureFlowStore';
import { toIntegrationState } from './services/integrationRows';
import { announceSessionEnded } from './lib/appEvents';
import { installSessionStore, storedPair, type SessionStoreDouble } from './lib/testing/sessionStore';
import { useScriptedBackend, wireUser } from './services/testing/scriptedBackend';

vi.mock('./useAudioRecorder', () => import('./hooks/testing/fakeAudioRecorder'));

// The capture view stands in as a view that hands the test the shell's capture flow, and counts its
// mounts: its own state lives and dies with them.
const captureFlow = vi.hoisted(() => ({ store: null as CaptureFlowStore | null, mounts: 0 }));
vi.mock('./components/TrayModal', () => ({
  TrayModal: () => {
    captureFlow.store = useCaptureStore();
    useEffect(() => {
      captureFlow.mounts += 1;
    }, []);
    return <section aria-label="Voice capture" />;
  },
}));

const WINDOW_COMMANDS = [
  'plugin:window|set_size',
  'plugin:window|set_resizable',
  'plugin:window|set_decorations',
  'plugin:window|center',
  'plugin:window|show',
];

describe('AppContent with the compact HUD', () => {
  const backend = useScriptedBackend();
  let store: SessionStoreDouble;
  let warn: ReturnType<typeof vi.spyOn>;

  beforeEach(() => {
    fakeRecorder.reset();
    captureFlow.store = null;
    captureFlow.mounts = 0;
    warn = vi.spyOn(console, 'warn').mockImplementation(() => undefined);
    vi.spyOn(console, 'log').mockImplementation(() => undefined);
    vi.spyOn(console, 'error').mockImplementation(() => undefined);
  });
  afterEach(() => {
    cleanup();
    store.restore();
    vi.useRealTimers();
    vi.restoreAllMocks();
  });

  async function startSignedIn() {
    store = installSessionStore(storedPair('SECRET-ACCESS', 'SECRET-REFRESH'));
    for (const cmd of [...WINDOW_COMMANDS, 'switch_to_mini_hud', 'switch_to_full_app'])
      store.shell.handle(cmd, () => null);
    backend.answer('GET', '/api/account/profile', { json: { success: true, data: wireUser() } });
    render(<AppWithBoundary />);
    // A generous bound: the restore goes through the scripted backend, slow on a busy machine.
    await screen.findByRole('region', { name: 'Voice capture' }, { timeout: 30_000 });
    await waitFor(() => expect(store.shell.listenedEvents()).toContain('quorvane://global-capture'));
  }

  const switches = () => store.shell.calls.map((call) => call.cmd).filter((cmd) => cmd.startsWith('switch_to_'));
  const miniHUDButton = () => screen.getByRole('button', { name: 'Switch to mini HUD' });
  const expandControl = () => screen.findByRole('button', { name: 'Expand to full app' });
  const inFullLayout = () => screen.findByRole('region', { name: 'Voice capture' });

  async function enterHUD() {
    await userEvent.click(miniHUDButton());
    await expandControl();
  }

  /** What the capture view would have listed before the user left for the HUD: Asana, with Launch. */
  function reportFromFlow() {
    const asana = toIntegrationState(
      'asana',
      {
        id: 'row-asana',
        connected: true,
        savedResources: [{ id: 'r-1', externalResourceId: 'p-1', name: 'Launch', resourceType: 'projects' }],
      },
      new Date().toISOString(),
    );
    act(() => captureFlow.store!.listTools([asana], false));
  }

  /** A task created through the flow, as a send from a review ends. */
  async function createTask() {
    backend.answer('POST', '/api/tasks/create-integration', { status: 201, json: { success: true } });
    const target = {
      toolId: 'row-asana',
      toolName: 'Asana',
      toolKey: 'asana',
      destinationId: 'p-1',
      destinationName: 'Launch',
    };
    const flow = captureFlow.store!;
    act(() => {
      flow.dispatch({
        type: 'restore',
        review: { transcript: null, parse: { title: 'Done' }, arrived: null, target, error: null },
        failure: null,
        recording: null,
      });
      flow.dispatch({ type: 'send' });
    });
    await waitFor(() => expect(flow.getSnapshot().taskSuccess).toBe(true));
  }

  it('enters the HUD only once the shell has reshaped the window, however often the button is pressed', async () => {
    await startSignedIn();
    const intoHUD = store.shell.hold('switch_to_mini_hud');

    await userEvent.dblClick(miniHUDButton());
    await userEvent.click(miniHUDButton());
    expect(screen.getByRole('region', { name: 'Voice capture' })).toBeInTheDocument();
    expect(switches()).toEqual(['switch_to_mini_hud']);

    act(() => intoHUD[0]!.answer());

    // The HUD and nothing else: a fresh start knows no tool, so the orb waits for a choice.
    expect(await expandControl()).toBeInTheDocument();
    expect(screen.queryByRole('banner')).toBeNull();
    expect(screen.queryByRole('region', { name: 'Voice capture' })).toBeNull();
    expect(
      screen.getByRole('button', { name: 'Recording disabled. Pick an integration and destination first.' }),
    ).toBeDisabled();
    const badge = screen.getByRole('button', { name: 'Select integration and destination' });
    expect(badge).toHaveTextContent('No project');
    expect(badge.querySelector('svg.lucide-layers')).not.toBeNull();
    expect(switches()).toEqual(['switch_to_mini_hud']);
  });

  it('stays in the full layout when the shell cannot switch', async () => {
    await startSignedIn();
    store.shell.handle('switch_to_mini_hud', () => {
      throw 'window main not found';
    });

    await userEvent.click(miniHUDButton());

    await waitFor(() => expect(warn).toHaveBeenCalledWith('Failed to switch to mini HUD:', 'window main not found'));
    expect(screen.getByRole('region', { name: 'Voice capture' })).toBeInTheDocument();
  });

  it.each([
    ['the expand control', () => screen.getByRole('button', { name: 'Expand to full app' })],
    ['the destination badge', () => screen.getByRole('button', { name: 'Asana - Launch' })],
  ])('returns to the full layout from %s, with a fresh capture flow', async (_name, control) => {
    await startSignedIn();
    reportFromFlow();
    await enterHUD();
    expect(captureFlow.mounts).toBe(1);

    await userEvent.click(control());

    expect(await inFullLayout()).toBeInTheDocument();
    expect(switches()).toEqual(['switch_to_mini_hud', 'switch_to_full_app']);
    expect(captureFlow.mounts).toBe(2);
  });

  it('stays in the HUD when the shell cannot return', async () => {
    await startSignedIn();
    await enterHUD();
    store.shell.handle('switch_to_full_app', () => {
      throw 'window main not found';
    });

    await userEvent.click(await expandControl());

    await waitFor(() => expect(warn).toHaveBeenCalledWith('Failed to switch to full app:', 'window main not found'));
    expect(screen.getByRole('button', { name: 'Expand to full app' })).toBeInTheDocument();
  });

  it('returns to the capture view on the capture event, without starting a recording', async () => {
    await startSignedIn();
    await enterHUD();

    act(() => store.shell.emit('quorvane://global-capture', null));

    expect(await inFullLayout()).toBeInTheDocument();
    expect(switches()).toEqual(['switch_to_mini_hud', 'switch_to_full_app']);
    expect(fakeRecorder.startRecording).not.toHaveBeenCalled();
  });

  it('ends a capture event in the capture view while the window is still turning into the HUD', async () => {
    await startSignedIn();
    await userEvent.click(screen.getByRole('button', { name: 'History' }));
    const intoHUD = store.shell.hold('switch_to_mini_hud');
    await userEvent.click(miniHUDButton());
    act(() => store.shell.emit('quorvane://global-capture', null));
    act(() => intoHUD[0]!.answer());

    expect(await inFullLayout()).toBeInTheDocument();
    await waitFor(() => expect(switches()).toEqual(['switch_to_mini_hud', 'switch_to_full_app']));
    expect(screen.queryByRole('button', { name: 'Expand to full app' })).toBeNull();
  });

  it('keeps the HUD on a capture event the shell cannot expand for, and shows the capture view once back', async () => {
    await startSignedIn();
    await userEvent.click(screen.getByRole('button', { name: 'Ana Lima' }));
    await userEvent.click(screen.getByRole('button', { name: 'Account' }));
    await enterHUD();
    store.shell.handle('switch_to_full_app', () => {
      throw 'window main not found';
    });

    act(() => store.shell.emit('quorvane://global-capture', null));
    await waitFor(() =>
      expect(warn).toHaveBeenCalledWith('[global-capture] Failed to expand from mini HUD:', 'window main not found'),
    );
    expect(screen.getByRole('button', { name: 'Expand to full app' })).toBeInTheDocument();

    store.shell.handle('switch_to_full_app', () => null);
    await userEvent.click(await expandControl());
    expect(await inFullLayout()).toBeInTheDocument();
  });

  it('returns to the full layout before the sign-in card when the session ends in the HUD', async () => {
    await startSignedIn();
    await enterHUD();
    const back = store.shell.hold('switch_to_full_app');

    act(() => announceSessionEnded());
    await waitFor(() => expect(back).toHaveLength(1));
    expect(screen.queryByRole('button', { name: 'Welcome Back' })).toBeNull();
    act(() => back[0]!.answer());

    expect(await screen.findByRole('button', { name: 'Welcome Back' })).toBeInTheDocument();
    expect(switches()).toEqual(['switch_to_mini_hud', 'switch_to_full_app']);
  });

  it('leaves a HUD entered while the session was ending', async () => {
    await startSignedIn();
    const intoHUD = store.shell.hold('switch_to_mini_hud');
    await userEvent.click(miniHUDButton());

    act(() => announceSessionEnded());
    act(() => intoHUD[0]!.answer());

    expect(await screen.findByRole('button', { name: 'Welcome Back' })).toBeInTheDocument();
    await waitFor(() => expect(switches()).toEqual(['switch_to_mini_hud', 'switch_to_full_app']));
    expect(screen.queryByRole('button', { name: 'Expand to full app' })).toBeNull();
  });

  it('leaves a HUD entered while a sign-out was under way', async () => {
    await startSignedIn();
    let answerLogout = () => undefined as void;
    backend.answer('POST', '/auth/logout', {
      json: { success: true },
      after: new Promise<void>((resolve) => (answerLogout = resolve)),
    });
    await userEvent.click(screen.getByRole('button', { name: 'Ana Lima' }));
    await userEvent.click(screen.getByRole('button', { name: 'Sign out' }));
    // The open menu's backdrop would take a real click; the button is still there to be pressed.
    fireEvent.click(miniHUDButton());
    await expandControl();

    answerLogout();

    expect(await screen.findByRole('button', { name: 'Welcome Back' })).toBeInTheDocument();
    await waitFor(() => expect(switches()).toEqual(['switch_to_mini_hud', 'switch_to_full_app']));
  });

  it('drives the shell’s one recorder from the HUD, and the recording and summary survive the switches', async () => {
    await startSignedIn();
    reportFromFlow();
    await enterHUD();

    await userEvent.click(screen.getByRole('button', { name: 'Start recording' }));
    expect(fakeRecorder.startRecording).toHaveBeenCalledWith(60, expect.any(Function));
    act(() => fakeRecorder.set({ isRecording: true, recordingId: 1 }));
    expect(screen.getByRole('button', { name: 'Stop recording' })).toHaveTextContent('0:00');
    expect(screen.getByRole('button', { name: 'Asana - Launch' })).toBeInTheDocument();

    await userEvent.click(await expandControl());
    await inFullLayout();
    expect(captureFlow.store!.getSnapshot().take).toMatchObject({ kind: 'recording' });
    await enterHUD();
    await userEvent.click(screen.getByRole('button', { name: 'Stop recording' }));
    expect(fakeRecorder.stopRecording).toHaveBeenCalledTimes(1);
    expect(screen.getByRole('button', { name: 'Asana - Launch' })).toBeInTheDocument();
  });

  it('shows the hand-over of a stopped take, and the second click of a double click starts nothing', async () => {
    await startSignedIn();
    reportFromFlow();
    await enterHUD();
    act(() =>
      fakeRecorder.set({
        isRecording: true,
        recordingId: 1,
        stream: { getAudioTracks: () => [], getTracks: () => [] } as unknown as MediaStream,
      }),
    );
    fireEvent.click(screen.getByRole('button', { name: 'Stop recording' }), { detail: 1 });
    // The recorder has published the stop, not yet the recording: no orb to start with.
    act(() => fakeRecorder.set({ isRecording: false }));
    expect(screen.getByText('Processing...')).toBeInTheDocument();
    expect(screen.queryByRole('button', { name: 'Start recording' })).toBeNull();

    act(() => fakeRecorder.set({ stream: null, audioBlob: new Blob(['take 1'], { type: 'audio/webm' }) }));
    fireEvent.click(screen.getByRole('button', { name: 'Start recording' }), { detail: 2 });
    expect(fakeRecorder.startRecording).not.toHaveBeenCalled();
    fireEvent.click(screen.getByRole('button', { name: 'Start recording' }), { detail: 1 });
    expect(fakeRecorder.startRecording).toHaveBeenCalledOnce();
  });

  it('shows a task created in the full layout for 5000 ms at the next entry, and only once', async () => {
    await startSignedIn();
    reportFromFlow();
    await createTask();
    vi.useFakeTimers({ toFake: ['setTimeout', 'clearTimeout'], shouldAdvanceTime: true });

    await enterHUD();
    expect(screen.getByText('Task Created')).toBeInTheDocument();
    await act(() => vi.advanceTimersByTimeAsync(5000));
    expect(screen.queryByText('Task Created')).toBeNull();
    expect(screen.getByRole('button', { name: 'Start recording' })).toBeEnabled();

    await userEvent.click(screen.getByRole('button', { name: 'Expand to full app' }));
    await inFullLayout();
    await enterHUD();
    expect(screen.queryByText('Task Created')).toBeNull();
  });

  it('opens the full layout from the success state', async () => {
    await startSignedIn();
    reportFromFlow();
    await createTask();
    await enterHUD();

    await userEvent.click(screen.getByRole('button', { name: /Task Created/ }));

    expect(await inFullLayout()).toBeInTheDocument();
  });
});
