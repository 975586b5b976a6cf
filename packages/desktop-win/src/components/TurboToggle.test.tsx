import '@testing-library/jest-dom/vitest';
import { cleanup, render, screen, waitFor } from '@testing-library/react';
import userEvent from '@testing-library/user-event';
import { useState } from 'react';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { ToastProvider } from '../contexts/ToastProvider';
import { installSessionStore, storedPair, type SessionStoreDouble } from '../lib/testing/sessionStore';
import { useScriptedBackend } from '../services/testing/scriptedBackend';
import { TurboToggle } from './TurboToggle';

const PROFILE = '/api/account/profile';

function Shell({ initial }: { initial: boolean }) {
  const [turboMode, setTurboMode] = useState(initial);
  return <TurboToggle turboMode={turboMode} onTurboModeChange={setTurboMode} />;
}

describe('TurboToggle', () => {
  const backend = useScriptedBackend();
  let store: SessionStoreDouble;
  beforeEach(() => {
    store = installSessionStore(storedPair('access-1', 'refresh-1'));
  });
  afterEach(() => {
    cleanup();
    store.restore();
    vi.restoreAllMocks();
  });

  const toggle = () => screen.getByRole('button', { name: 'Toggle Turbo Mode' });
  const renderToggle = (initial: boolean) =>
    render(
      <ToastProvider>
        <Shell initial={initial} />
      </ToastProvider>,
    );

  it('shows the new value at once, saves it and confirms', async () => {
    const user = userEvent.setup();
    let answer = () => undefined as void;
    backend.answer('PUT', PROFILE, {
      json: { success: true },
      after: new Promise<void>((resolve) => (answer = resolve)),
    });
    renderToggle(false);
    expect(toggle()).toHaveAttribute('title', 'Turbo Mode: skips task preview and sends captured tasks directly');
    expect(toggle()).not.toHaveTextContent('skips preview');
    await user.click(toggle());
    expect(toggle()).toHaveAttribute('aria-pressed', 'true');
    expect(toggle()).toHaveTextContent('skips preview');
    answer();
    await screen.findByText('Turbo Mode enabled');
    expect(JSON.parse(backend.requestsTo('PUT', PROFILE)[0]!.body)).toEqual({ turboMode: true });
  });

  it.each([
    [
      'with the service text',
      { status: 500, json: { success: false, error: { message: 'Profile store down' } } },
      'Profile store down',
    ],
    [
      'with the fallback text',
      { json: { success: false } },
      'Could not save Turbo Mode. Check your connection and try again.',
    ],
  ])('rolls back and shows an error toast when saving fails, %s', async (_, reply, text) => {
    const user = userEvent.setup();
    backend.answer('PUT', PROFILE, reply);
    renderToggle(true);
    await user.click(toggle());
    await screen.findByText(text);
    expect(toggle()).toHaveAttribute('aria-pressed', 'true');
    expect(JSON.parse(backend.requestsTo('PUT', PROFILE)[0]!.body)).toEqual({ turboMode: false });
  });

  it('saves one change at a time', async () => {
    const user = userEvent.setup();
    let answer = () => undefined as void;
    backend.answer('PUT', PROFILE, {
      json: { success: true },
      after: new Promise<void>((resolve) => (answer = resolve)),
    });
    renderToggle(false);
    await user.click(toggle());
    await user.click(toggle());
    answer();
    await screen.findByText('Turbo Mode enabled');
    await waitFor(() => expect(toggle()).toHaveAttribute('aria-busy', 'false'));
    expect(backend.requestsTo('PUT', PROFILE)).toHaveLength(1);
  });
});
