import '@testing-library/jest-dom/vitest';
import { cleanup, render, screen, waitFor } from '@testing-library/react';
import userEvent from '@testing-library/user-event';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { installSessionStore, storedPair, type SessionStoreDouble } from '../lib/testing/sessionStore';
import { useScriptedBackend, wireUser } from '../services/testing/scriptedBackend';
import { AccountScreen } from './AccountScreen';

describe('AccountScreen', () => {
  const backend = useScriptedBackend();
  let store: SessionStoreDouble;

  beforeEach(() => {
    store = installSessionStore(storedPair('access-1', 'refresh-1'));
    store.shell.handle('plugin:shell|open', () => null);
    vi.spyOn(console, 'error').mockImplementation(() => undefined);
  });
  afterEach(() => {
    cleanup();
    store.restore();
    vi.restoreAllMocks();
  });

  const opened = () =>
    store.shell.calls.filter((call) => call.cmd === 'plugin:shell|open').map((call) => call.args.path);

  it('loads the profile once and shows who is signed in', async () => {
    let answer = () => undefined as void;
    backend.answer('GET', '/api/account/profile', {
      json: { success: true, data: wireUser() },
      after: new Promise<void>((resolve) => (answer = resolve)),
    });
    render(<AccountScreen onClose={vi.fn()} />);

    expect(await screen.findByText('Loading account information...')).toBeInTheDocument();
    answer();

    expect(await screen.findByText('Signed in as ana.lima@example.com')).toBeInTheDocument();
    expect(screen.getByRole('heading', { name: 'Manage Account' })).toBeInTheDocument();
    expect(backend.requestsTo('GET', '/api/account/profile')).toHaveLength(1);
  });

  it.each([
    ['an answer whose success is false', { json: { success: false } }, 'Error: Failed to fetch account profile'],
    ['an answer without data', { json: { success: true } }, 'Error: Failed to fetch account profile'],
    [
      'a refusal with the backend’s words',
      { status: 403, json: { error: 'Account suspended' } },
      'Error: Account suspended',
    ],
  ])('shows the error and a way back after %s', async (_name, reply, text) => {
    backend.answer('GET', '/api/account/profile', reply);
    const onClose = vi.fn();
    render(<AccountScreen onClose={onClose} />);

    expect(await screen.findByText(text)).toBeInTheDocument();
    await userEvent.click(screen.getByRole('button', { name: 'Close' }));
    expect(onClose).toHaveBeenCalledTimes(1);
  });

  it('goes back with the named back button', async () => {
    backend.answer('GET', '/api/account/profile', { json: { success: true, data: wireUser() } });
    const onClose = vi.fn();
    render(<AccountScreen onClose={onClose} />);

    await userEvent.click(await screen.findByRole('button', { name: 'Go back' }));
    expect(onClose).toHaveBeenCalledTimes(1);
  });

  it('opens the portal signed in, ignoring a second click while the first runs', async () => {
    let answer = () => undefined as void;
    backend.answer('GET', '/api/account/profile', { json: { success: true, data: wireUser() } });
    backend.answer('POST', '/auth/portal-key', {
      json: { success: true, authKey: 'one-time' },
      after: new Promise<void>((resolve) => (answer = resolve)),
    });
    render(<AccountScreen onClose={vi.fn()} />);
    const button = await screen.findByRole('button', { name: 'Open Account Portal' });

    await userEvent.dblClick(button);
    const busy = screen.getByRole('button', { name: 'Opening...' });
    expect(busy).toBeDisabled();
    answer();

    expect(await screen.findByRole('button', { name: 'Open Account Portal' })).toBeEnabled();
    expect(opened()).toEqual(['https://app.quorvane.com/portal?authKey=one-time']);
    expect(backend.requestsTo('POST', '/auth/portal-key')).toHaveLength(1);
  });

  it('opens the portal root when no key comes back, and stays open', async () => {
    backend.answer('GET', '/api/account/profile', { json: { success: true, data: wireUser() } });
    backend.answer('POST', '/auth/portal-key', { json: { success: true } });
    render(<AccountScreen onClose={vi.fn()} />);

    await userEvent.click(await screen.findByRole('button', { name: 'Open Account Portal' }));

    await waitFor(() => expect(opened()).toEqual(['https://app.quorvane.com/']));
    expect(screen.getByText('Signed in as ana.lima@example.com')).toBeInTheDocument();
  });
});
