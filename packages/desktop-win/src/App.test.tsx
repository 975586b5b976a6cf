import '@testing-library/jest-dom/vitest';
import { act, cleanup, fireEvent, render, screen, waitFor, within } from '@testing-library/react';
import userEvent from '@testing-library/user-event';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import AppWithBoundary from './App';
import { apiClient } from './api/client';
import { fakeRecorder } from './hooks/testing/fakeAudioRecorder';
import { RECORDING_INTERRUPTED } from './hooks/useKeptCapture';
import { RESTORE_DEADLINE_MS } from './hooks/useSession';
import { announceSessionEnded, announceSessionRefreshed } from './lib/appEvents';
import { reportContractMismatch } from './lib/crashReporting';
import { installSessionStore, storedPair, type SessionStoreDouble } from './lib/testing/sessionStore';
import { loadKept } from './recorder/keptCapture';
import { activeIntegrationEventStream } from './services/integrationEvents';
import { useScriptedBackend, unreachableOrigin, wireUser } from './services/testing/scriptedBackend';

vi.mock('./useAudioRecorder', () => import('./hooks/testing/fakeAudioRecorder'));
vi.mock('./lib/crashReporting', async (importOriginal) => ({
  ...(await importOriginal<typeof import('./lib/crashReporting')>()),
  reportContractMismatch: vi.fn(),
}));

const SHELL_COMMANDS = [
  'plugin:window|set_size',
  'plugin:window|set_resizable',
  'plugin:window|set_decorations',
  'plugin:window|center',
  'plugin:window|show',
  'plugin:window|minimize',
  'plugin:window|close',
  'plugin:shell|open',
  'switch_to_full_app',
];
const SETUP_AFTER_SIGN_IN = [
  { cmd: 'plugin:window|show', args: { label: 'main' } },
  { cmd: 'plugin:window|set_size', args: { label: 'main', value: { Logical: { width: 580, height: 720 } } } },
  { cmd: 'plugin:window|set_resizable', args: { label: 'main', value: false } },
  { cmd: 'plugin:window|set_decorations', args: { label: 'main', value: false } },
  { cmd: 'plugin:window|center', args: { label: 'main' } },
];
const STORED = storedPair('SECRET-ACCESS', 'SECRET-REFRESH');
const EMAIL = 'ana.lima@example.com';
const PASSWORD = 'SECRET-PASSWORD-1';

describe('AppContent', () => {
  const backend = useScriptedBackend();
  let store: SessionStoreDouble;
  let logs: Array<ReturnType<typeof vi.spyOn>>;

  beforeEach(() => {
    fakeRecorder.reset();
    vi.mocked(reportContractMismatch).mockClear();
    logs = (['log', 'warn', 'error'] as const).map((level) =>
      vi.spyOn(console, level).mockImplementation(() => undefined),
    );
  });
  afterEach(() => {
    cleanup();
    store.restore();
    vi.useRealTimers();
    vi.restoreAllMocks();
  });

  function installShell(stored: string | null) {
    store = installSessionStore(stored);
    for (const cmd of SHELL_COMMANDS) store.shell.handle(cmd, () => null);
  }

  function answerProfile(user = wireUser()) {
    backend.answer('GET', '/api/account/profile', { json: { success: true, data: user } });
  }

  const windowCalls = () => store.shell.calls.filter((call) => call.cmd.startsWith('plugin:window|'));
  const consoleText = () =>
    logs
      .flatMap((spy) => spy.mock.calls.flat().map((value: unknown) => JSON.stringify(value) ?? String(value)))
      .join('\n');
  const card = () => screen.findByRole('button', { name: 'Welcome Back' }, { timeout: 3000 });
  const captureView = () => screen.findByRole('region', { name: 'Voice capture' });
  const menuTrigger = (label: string) => screen.findByRole('button', { name: label });

  async function startSignedIn(user = wireUser()) {
    installShell(STORED);
    answerProfile(user);
    render(<AppWithBoundary />);
    await captureView();
  }

  async function openMenu(label = 'Ana Lima') {
    await userEvent.click(await menuTrigger(label));
  }

  async function signOutFromMenu() {
    await openMenu();
    await userEvent.click(screen.getByRole('button', { name: 'Sign out' }));
  }

  async function signInOnCard(user = wireUser()) {
    backend.answer('POST', '/auth/login', {
      json: { success: true, user, token: 'SECRET-A2', refreshToken: 'SECRET-R2' },
    });
    answerProfile(user);
    await userEvent.type(screen.getByLabelText('Email Address'), EMAIL);
    await userEvent.type(screen.getByLabelText('Password'), PASSWORD);
    await userEvent.click(screen.getByRole('button', { name: 'Welcome Back' }));
  }

  describe('session restore', () => {
    it.each<{ name: string; stored: string | null; setup: () => unknown; after: string | null }>([
      {
        name: 'nothing stored: no request at all',
        stored: null,
        setup: () => undefined,
        after: null,
      },
      {
        // An older bare access token has no refresh token, so the client cannot repair the 401.
        name: 'a 401 that cannot be repaired clears the stored sign-in',
        stored: 'SECRET-BARE-ACCESS',
        setup: () => backend.answer('GET', '/api/account/profile', { status: 401, json: { error: 'expired' } }),
        after: null,
      },
      {
        name: 'a 403 clears the stored sign-in',
        stored: STORED,
        setup: () => backend.answer('GET', '/api/account/profile', { status: 403, json: { error: 'suspended' } }),
        after: null,
      },
      {
        name: 'a server error keeps the stored sign-in for the next start',
        stored: STORED,
        setup: () => backend.answer('GET', '/api/account/profile', { status: 503, json: { error: 'down' } }),
        after: STORED,
      },
      {
        name: 'an unreachable backend keeps the stored sign-in for the next start',
        stored: STORED,
        setup: async () => {
          apiClient.defaults.baseURL = await unreachableOrigin();
        },
        after: STORED,
      },
    ])('shows the sign-in card when $name', async ({ stored, setup, after }) => {
      installShell(stored);
      await setup();
      render(<AppWithBoundary />);

      expect(screen.getByText('Loading...')).toBeInTheDocument();
      await card();
      await waitFor(() => expect(store.text).toBe(after));
      if (stored === null) expect(backend.requests).toEqual([]);
      expect(consoleText()).not.toMatch(/SECRET/);
    });

    it('shows the sign-in card and leaves an unreadable store alone', async () => {
      installShell(STORED);
      store.shell.handle('load_auth_token', () => {
        throw 'Failed to read auth token: the data cannot be decrypted';
      });
      render(<AppWithBoundary />);

      await card();
      expect(backend.requests).toEqual([]);
      expect(store.shell.calls.map((call) => call.cmd)).not.toContain('clear_auth_token');
      expect(store.text).toBe(STORED);
    });

    it('never stays on "Loading..." when the backend takes no answer at all', async () => {
      vi.useFakeTimers({ toFake: ['setTimeout', 'clearTimeout'] });
      installShell(STORED);
      backend.answer('GET', '/api/account/profile', { hang: true });
      render(<AppWithBoundary />);
      await act(() => vi.advanceTimersByTimeAsync(RESTORE_DEADLINE_MS - 1));
      expect(screen.getByText('Loading...')).toBeInTheDocument();

      await act(() => vi.advanceTimersByTimeAsync(1));

      expect(screen.getByRole('button', { name: 'Welcome Back' })).toBeInTheDocument();
      expect(store.text).toBe(STORED);
    });

    it.each([
      ['signs in when the card is untouched', false],
      ['is dropped once the user has typed on the card', true],
    ])('a restore answered after the card shows %s', async (_, touched) => {
      vi.useFakeTimers({ toFake: ['setTimeout', 'clearTimeout'] });
      installShell(STORED);
      let answer = () => undefined as void;
      backend.answer('GET', '/api/account/profile', {
        json: { success: true, data: wireUser() },
        after: new Promise<void>((resolve) => (answer = resolve)),
      });
      render(<AppWithBoundary />);
      await act(() => vi.advanceTimersByTimeAsync(RESTORE_DEADLINE_MS));
      const email = screen.getByLabelText('Email Address');
      vi.useRealTimers();
      if (touched) {
        fireEvent.keyDown(email, { key: 'a' });
        fireEvent.change(email, { target: { value: 'bo@example.com' } });
      }

      answer();
      await waitFor(() => expect(backend.requestsTo('GET', '/api/account/profile')).toHaveLength(1));

      if (touched) {
        // Give the late answer every chance to land before looking.
        await new Promise((resolve) => setTimeout(resolve, 100));
        expect(screen.getByLabelText('Email Address')).toHaveValue('bo@example.com');
        expect(screen.queryByRole('region', { name: 'Voice capture' })).toBeNull();
      } else {
        expect(await captureView()).toBeInTheDocument();
      }
      expect(store.text).toBe(STORED);
    });

    it('restores a stored sign-in and shapes the window once for the session', async () => {
      await startSignedIn(wireUser({ name: null }));

      expect(await menuTrigger('ana.lima')).toBeInTheDocument();
      await waitFor(() => expect(windowCalls()).toEqual(SETUP_AFTER_SIGN_IN));
      expect(backend.requestsTo('GET', '/api/account/profile')[0]!.headers.authorization).toBe('Bearer SECRET-ACCESS');

      // A change of the user's record is not a new session.
      act(() => announceSessionRefreshed({ user: wireUser({ name: 'Ana L.' }), token: 'SECRET-A3' }));
      expect(await menuTrigger('Ana L.')).toBeInTheDocument();
      expect(windowCalls()).toEqual(SETUP_AFTER_SIGN_IN);
    });

    it('signs in with a profile that does not match the contract: reported, and used as sent', async () => {
      await startSignedIn({ userId: 'legacy-7', email: 'old.timer@example.com', name: 'Old Timer' });

      expect(await menuTrigger('Old Timer')).toBeInTheDocument();
      expect(reportContractMismatch).toHaveBeenCalledWith(
        expect.objectContaining({ path: '/api/account/profile', receivedKeys: ['userId', 'email', 'name'] }),
      );
    });
  });

  it('tries the window set-up again at the next change after a failure', async () => {
    installShell(STORED);
    store.shell.handle('plugin:window|set_size', () => {
      throw 'Command plugin:window|set_size not allowed by ACL';
    });
    answerProfile();
    render(<AppWithBoundary />);
    await captureView();
    await waitFor(() =>
      expect(logs[2]).toHaveBeenCalledWith(
        'Failed to resize window:',
        'Command plugin:window|set_size not allowed by ACL',
      ),
    );

    store.shell.handle('plugin:window|set_size', () => null);
    store.shell.calls.length = 0;
    act(() => announceSessionRefreshed({ user: wireUser(), token: 'SECRET-A3' }));

    await waitFor(() => expect(windowCalls()).toEqual(SETUP_AFTER_SIGN_IN));
  });

  it('runs the event stream exactly while a user is signed in', async () => {
    await startSignedIn();
    // Started by an effect of the signed-in render, which a loaded machine may run after the view shows.
    await vi.waitFor(() => expect(activeIntegrationEventStream()).toBe(backend.origin));

    backend.answer('POST', '/auth/logout', { json: { success: true } });
    await signOutFromMenu();
    await card();

    await vi.waitFor(() => expect(activeIntegrationEventStream()).toBeNull());
  });

  describe('sign-out', () => {
    it('sends one logout however often it is clicked, then shows the card without a session', async () => {
      await startSignedIn();
      let answer = () => undefined as void;
      backend.answer('POST', '/auth/logout', {
        json: { success: true },
        after: new Promise<void>((resolve) => (answer = resolve)),
      });
      await openMenu();
      const entry = screen.getByRole('button', { name: 'Sign out' });

      await userEvent.dblClick(entry);
      expect(screen.getByRole('button', { name: 'Signing out...' })).toBeDisabled();
      answer();

      await card();
      expect(backend.requestsTo('POST', '/auth/logout')).toHaveLength(1);
      expect(JSON.parse(backend.requestsTo('POST', '/auth/logout')[0]!.body)).toEqual({
        refreshToken: 'SECRET-REFRESH',
      });
      expect(store.text).toBeNull();
    });

    it('stays signed in when the stored session cannot be cleared', async () => {
      await startSignedIn();
      backend.answer('POST', '/auth/logout', { json: { success: true } });
      store.shell.handle('clear_auth_token', () => {
        throw 'Failed to clear auth token: access denied';
      });

      await signOutFromMenu();

      expect(await screen.findByRole('button', { name: 'Sign out' })).toBeEnabled();
      expect(screen.getByRole('region', { name: 'Voice capture' })).toBeInTheDocument();
      expect(
        screen.getByText(
          'Could not sign out: your saved sign-in could not be removed from this computer (Failed to clear auth token: access denied).',
        ),
      ).toBeInTheDocument();
      expect(consoleText()).not.toMatch(/SECRET/);
    });

    it('keeps the view for the next sign-in, and a capture event while signed out presets the capture view', async () => {
      await startSignedIn();
      backend.answer('POST', '/auth/logout', { json: { success: true } });
      await openMenu();
      await userEvent.click(screen.getByRole('button', { name: 'Account' }));
      await screen.findByText(`Signed in as ${EMAIL}`);

      await signOutFromMenu();
      await card();
      await signInOnCard();
      expect(await screen.findByText(`Signed in as ${EMAIL}`)).toBeInTheDocument();

      backend.answer('POST', '/auth/logout', { json: { success: true } });
      await signOutFromMenu();
      await card();
      act(() => store.shell.emit('quorvane://global-capture', null));
      await signInOnCard();
      expect(await captureView()).toBeInTheDocument();
    });
  });

  it.each([
    [
      'sign-out',
      async () => {
        backend.answer('POST', '/auth/logout', { json: { success: true } });
        await signOutFromMenu();
      },
    ],
    [
      'the backend ending the session',
      async () => {
        act(() => announceSessionEnded());
      },
    ],
  ])('cancels a running recording at %s, so it is never sent under the next sign-in', async (_name, endSession) => {
    await startSignedIn();
    act(() => fakeRecorder.set({ isRecording: true, recordingId: 1 }));

    await endSession();

    await card();
    expect(fakeRecorder.cancelRecording).toHaveBeenCalledTimes(1);
  });

  it('returns to the card when the backend ends the session, and shapes the window again at the next sign-in', async () => {
    await startSignedIn();
    await waitFor(() => expect(windowCalls()).toEqual(SETUP_AFTER_SIGN_IN));

    act(() => announceSessionEnded());
    await card();
    await waitFor(() => expect(store.text).toBeNull());
    expect(activeIntegrationEventStream()).toBeNull();

    store.shell.calls.length = 0;
    await signInOnCard();
    await captureView();
    await waitFor(() => expect(windowCalls().slice(-5)).toEqual(SETUP_AFTER_SIGN_IN));
  });

  it('ignores a refresh without a user, and one that arrives after the session ended', async () => {
    await startSignedIn();

    act(() => announceSessionRefreshed({ user: undefined, token: 'SECRET-A3' }));
    expect(await menuTrigger('Ana Lima')).toBeInTheDocument();

    backend.answer('POST', '/auth/logout', { json: { success: true } });
    await signOutFromMenu();
    await card();
    act(() => announceSessionRefreshed({ user: wireUser(), token: 'SECRET-A3' }));
    expect(screen.getByRole('button', { name: 'Welcome Back' })).toBeInTheDocument();
  });

  it('shows the capture view on the capture event, without starting a recording', async () => {
    await startSignedIn();
    await openMenu();
    await userEvent.click(screen.getByRole('button', { name: 'Account' }));
    await screen.findByText(`Signed in as ${EMAIL}`);
    await waitFor(() => expect(store.shell.listenedEvents()).toContain('quorvane://global-capture'));

    act(() => store.shell.emit('quorvane://global-capture', null));

    expect(await captureView()).toBeInTheDocument();
    expect(fakeRecorder.startRecording).not.toHaveBeenCalled();
    expect(store.shell.calls.map((call) => call.cmd)).not.toContain('switch_to_full_app');
  });

  it('opens the task history from the header and returns to the capture view', async () => {
    await startSignedIn();
    backend.answer('GET', '/api/tasks', {
      json: { success: true, data: [{ id: 't-1', title: 'Water the plants', createdAt: new Date().toISOString() }] },
    });
    await userEvent.click(screen.getByRole('button', { name: 'History' }));
    const history = await screen.findByRole('region', { name: 'Task History' });
    expect(await within(history).findByText('Water the plants')).toBeInTheDocument();
    expect(screen.getByRole('button', { name: 'History' })).toHaveAttribute('aria-current', 'page');

    await userEvent.click(within(history).getByRole('button', { name: 'Go back' }));
    expect(await captureView()).toBeInTheDocument();
    expect(screen.queryByRole('region', { name: 'Task History' })).toBeNull();
  });

  it('keeps the card, what was typed and the stored session when the password is wrong', async () => {
    // A session kept from a start when the backend was down (503).
    installShell(STORED);
    backend.answer('GET', '/api/account/profile', { status: 503, json: { error: 'down' } });
    backend.answer('POST', '/auth/login', {
      status: 401,
      json: { success: false, error: { code: 'INVALID_CREDENTIALS', message: 'Invalid email or password' } },
    });
    backend.answer('POST', '/auth/refresh', { json: { token: 'SECRET-A9', refreshToken: 'SECRET-R9' } });
    render(<AppWithBoundary />);
    await card();

    await userEvent.type(screen.getByLabelText('Email Address'), EMAIL);
    await userEvent.type(screen.getByLabelText('Password'), PASSWORD);
    fireEvent.click(screen.getByRole('button', { name: 'Welcome Back' }));

    expect(await screen.findByRole('alert')).toHaveTextContent('Invalid email or password');
    expect(screen.getByLabelText('Email Address')).toHaveValue(EMAIL);
    expect(screen.getByLabelText('Password')).toHaveValue(PASSWORD);
    const logins = backend.requestsTo('POST', '/auth/login');
    expect(logins).toHaveLength(1);
    expect(logins[0]!.headers.authorization).toBeUndefined();
    expect(backend.requestsTo('POST', '/auth/refresh')).toEqual([]);
    expect(store.text).toBe(STORED);
    expect(consoleText()).not.toMatch(/SECRET/);
  });

  it('signs up straight into the signed-in layout when the backend starts a session', async () => {
    installShell(null);
    backend.answer('POST', '/auth/register', {
      status: 201,
      json: { success: true, user: wireUser(), token: 'SECRET-A1', refreshToken: 'SECRET-R1' },
    });
    answerProfile();
    render(<AppWithBoundary />);
    await card();

    await userEvent.click(screen.getByRole('button', { name: 'Sign Up' }));
    await userEvent.type(screen.getByLabelText('Email Address'), EMAIL);
    await userEvent.type(screen.getByLabelText('Password'), PASSWORD);
    await userEvent.click(screen.getByRole('button', { name: 'Get Started' }));

    const header = (await captureView()).ownerDocument.querySelector('header')!;
    expect(within(header).getByRole('button', { name: 'Ana Lima' })).toBeInTheDocument();
    expect(store.text).toBe(storedPair('SECRET-A1', 'SECRET-R1'));
  });

  describe('the capture road kept by the shell', () => {
    it('says, until dismissed, that a take being recorded when the page before ended was lost', async () => {
      installShell(STORED);
      store.kept.state = JSON.stringify({ account: 'u-1', pick: null, review: null, recording: null, live: true });
      await loadKept();
      answerProfile();
      render(<AppWithBoundary />);
      await captureView();
      expect(await screen.findByText(RECORDING_INTERRUPTED)).toBeInTheDocument();
      expect(JSON.parse(store.kept.state)).toMatchObject({ account: 'u-1', live: false });
    });
  });
});
