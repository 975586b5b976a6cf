import '@testing-library/jest-dom/vitest';
import { render, screen, waitFor } from '@testing-library/react';
import userEvent from '@testing-library/user-event';
import { describe, expect, it, vi } from 'vitest';
import { DesktopAuthCard } from './DesktopAuthCard';
import { useAuthCardSetup } from './testing/authCardSetup';

const OFFER = { rid: 3, version: '1.4.0', currentVersion: '1.0.3', body: 'Fixes' };

describe('DesktopAuthCard: update offer', () => {
  const card = useAuthCardSetup();

  const calls = (cmd: string) => card.store.shell.calls.filter((call) => call.cmd === cmd);

  it('offers a newer release by its version; "Later" drops it for the rest of the mount', async () => {
    card.store.shell.handle('plugin:updater|check', () => OFFER);
    render(<DesktopAuthCard onAuthSuccess={vi.fn()} />);

    const dialog = await screen.findByRole('dialog', { name: 'Update Quorvane?' });
    expect(dialog).toHaveTextContent('Quorvane 1.4.0 is available. Install it now? The app will restart.');
    await userEvent.click(screen.getByRole('button', { name: 'Later' }));

    expect(screen.queryByRole('dialog', { name: 'Update Quorvane?' })).not.toBeInTheDocument();
    await userEvent.click(screen.getByRole('button', { name: 'Forgot password?' }));
    expect(calls('plugin:updater|check')).toHaveLength(1);
  });

  it('names no version when the offer has none', async () => {
    card.store.shell.handle('plugin:updater|check', () => ({ version: '' }));
    render(<DesktopAuthCard onAuthSuccess={vi.fn()} />);
    expect(
      await screen.findByText('Quorvane  is available. Install it now? The app will restart.', {
        normalizer: (text) => text,
      }),
    ).toBeInTheDocument();
  });

  it('installs once however often "Install update" is pressed, then restarts', async () => {
    let finish!: () => void;
    card.store.shell.handle('plugin:updater|check', () => OFFER);
    card.store.shell.handle(
      'plugin:updater|download_and_install',
      () => new Promise<void>((resolve) => (finish = resolve)),
    );
    card.store.shell.handle('plugin:process|restart', () => null);
    render(<DesktopAuthCard onAuthSuccess={vi.fn()} />);

    const install = await screen.findByRole('button', { name: 'Install update' });
    install.click();
    install.click();
    expect(await screen.findByRole('button', { name: 'Working...' })).toBeDisabled();
    expect(screen.getByRole('button', { name: 'Later' })).toBeDisabled();
    expect(calls('plugin:updater|download_and_install')).toEqual([
      { cmd: 'plugin:updater|download_and_install', args: { rid: 3 } },
    ]);
    finish();
    await waitFor(() => expect(calls('plugin:process|restart')).toHaveLength(1));
  });

  it.each([
    ['a plain text from the shell', 'download failed: truncated', 'Could not install the update.'],
    ['an error object', new Error('Signature does not match.'), 'Signature does not match.'],
  ])('a failed installation with %s closes the dialog and shows its text on the card', async (_case, failure, text) => {
    card.store.shell.handle('plugin:updater|check', () => OFFER);
    card.store.shell.handle('plugin:updater|download_and_install', () => {
      throw failure;
    });
    render(<DesktopAuthCard onAuthSuccess={vi.fn()} />);

    await userEvent.click(await screen.findByRole('button', { name: 'Install update' }));

    expect(await screen.findByRole('alert')).toHaveTextContent(text);
    expect(screen.queryByRole('dialog', { name: 'Update Quorvane?' })).not.toBeInTheDocument();
    expect(screen.getByRole('button', { name: 'Welcome Back' })).toBeInTheDocument();
    expect(card.console.error).toHaveBeenCalledWith('Updater install failed:', expect.any(String));
    expect(calls('plugin:process|restart')).toHaveLength(0);
  });

  it.each([
    ['nothing newer', () => null, false],
    [
      'a failing check',
      () => {
        throw 'feed answered 404';
      },
      true,
    ],
  ])('%s: no dialog', async (_case, answer, logged) => {
    card.store.shell.handle('plugin:updater|check', answer);
    render(<DesktopAuthCard onAuthSuccess={vi.fn()} />);

    await waitFor(() => expect(calls('plugin:updater|check')).toHaveLength(1));
    await new Promise((resolve) => setTimeout(resolve, 20));
    expect(screen.queryByRole('dialog', { name: 'Update Quorvane?' })).not.toBeInTheDocument();
    if (logged) expect(card.console.error).toHaveBeenCalledWith('Updater check failed:', 'feed answered 404');
    else expect(card.console.error).not.toHaveBeenCalledWith('Updater check failed:', expect.anything());
  });

  it('an offer that comes after the card is gone opens nothing', async () => {
    let offer!: (update: typeof OFFER) => void;
    card.store.shell.handle('plugin:updater|check', () => new Promise((resolve) => (offer = resolve)));
    const { unmount } = render(<DesktopAuthCard onAuthSuccess={vi.fn()} />);
    await waitFor(() => expect(calls('plugin:updater|check')).toHaveLength(1));
    unmount();
    offer(OFFER);
    await new Promise((resolve) => setTimeout(resolve, 20));
    expect(screen.queryByRole('dialog')).not.toBeInTheDocument();
  });
});
