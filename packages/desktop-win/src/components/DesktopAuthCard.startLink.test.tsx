import '@testing-library/jest-dom/vitest';
import { cleanup, render, screen, waitFor } from '@testing-library/react';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { installSessionStore, type SessionStoreDouble } from '../lib/testing/sessionStore';
import { useScriptedBackend } from '../services/testing/scriptedBackend';
import { DesktopAuthCard } from './DesktopAuthCard';

// Its own file: the start link is taken once in the page's life, so this must be the first card.
describe('DesktopAuthCard: the link that started the program', () => {
  const backend = useScriptedBackend();
  let store: SessionStoreDouble;

  beforeEach(() => {
    store = installSessionStore();
    vi.spyOn(console, 'log').mockImplementation(() => undefined);
    vi.spyOn(console, 'warn').mockImplementation(() => undefined);
    vi.spyOn(console, 'error').mockImplementation(() => undefined);
  });
  afterEach(() => {
    cleanup();
    store.restore();
    vi.restoreAllMocks();
  });

  it('is verified by the first card, and never taken again by a later one', async () => {
    backend.answer('GET', '/auth/verify-email', { json: { success: true } });
    store.shell.setStartDeepLinks(['quorvane://verify-email?token=cold-start-token']);

    const first = render(<DesktopAuthCard onAuthSuccess={vi.fn()} />);
    expect(await screen.findByRole('heading', { name: 'Email Verified!' })).toBeInTheDocument();
    first.unmount();

    render(<DesktopAuthCard onAuthSuccess={vi.fn()} />);
    await waitFor(() => expect(store.shell.listenedEvents()).toContain('deep-link://new-url'));
    await new Promise((resolve) => setTimeout(resolve, 20));
    expect(screen.getByRole('button', { name: 'Welcome Back' })).toBeInTheDocument();
    expect(backend.requestsTo('GET', '/auth/verify-email')).toHaveLength(1);
    expect(store.shell.calls.filter((call) => call.cmd === 'plugin:deep-link|get_current')).toHaveLength(1);
  });
});
