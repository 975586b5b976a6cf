import '@testing-library/jest-dom/vitest';
import { render, screen, waitFor } from '@testing-library/react';
import { describe, expect, it, vi } from 'vitest';
import { useScriptedBackend } from '../services/testing/scriptedBackend';
import { DesktopAuthCard } from './DesktopAuthCard';
import { useAuthCardSetup } from './testing/authCardSetup';

// Its own file: the start link is taken once in the page's life, so this must be the first card.
describe('DesktopAuthCard: the link that started the program', () => {
  const backend = useScriptedBackend();
  const card = useAuthCardSetup();

  it('is verified by the first card, and never taken again by a later one', async () => {
    backend.answer('GET', '/auth/verify-email', { json: { success: true } });
    card.store.shell.setStartDeepLinks(['quorvane://verify-email?token=cold-start-token']);

    const first = render(<DesktopAuthCard onAuthSuccess={vi.fn()} />);
    // A generous bound: the first card of the page pays for loading its modules on a busy machine.
    expect(await screen.findByRole('heading', { name: 'Email Verified!' }, { timeout: 30_000 })).toBeInTheDocument();
    first.unmount();

    render(<DesktopAuthCard onAuthSuccess={vi.fn()} />);
    await waitFor(() => expect(card.store.shell.listenedEvents()).toContain('deep-link://new-url'));
    await new Promise((resolve) => setTimeout(resolve, 20));
    expect(screen.getByRole('button', { name: 'Welcome Back' })).toBeInTheDocument();
    expect(backend.requestsTo('GET', '/auth/verify-email')).toHaveLength(1);
    expect(card.store.shell.calls.filter((call) => call.cmd === 'plugin:deep-link|get_current')).toHaveLength(1);
  });
});
