import '@testing-library/jest-dom/vitest';
import { act, fireEvent, render, screen } from '@testing-library/react';
import { describe, expect, it, vi } from 'vitest';
import { authService, type AuthPollResult, type User } from '../services/authService';
import { DesktopAuthCard } from './DesktopAuthCard';
import { useAuthCardSetup } from './testing/authCardSetup';

const user: User = { id: 'u-9', email: 'oauth.person@example.com' };
const complete: AuthPollResult = { status: 'complete', auth: { success: true, token: 'a', refreshToken: 'r', user } };

/**
 * The provider sign-in on fake timers: the service's start and poll step answer from the test (they
 * have tests of their own against HTTP), so the chain's timing can be walked through.
 */
describe('DesktopAuthCard: sign-in through a provider', () => {
  const card = useAuthCardSetup({ windowCommands: ['plugin:window|set_focus'], fakeTimers: true });

  const advance = (ms: number) => act(() => vi.advanceTimersByTimeAsync(ms));

  async function renderCard() {
    const onAuthSuccess = vi.fn();
    const view = render(<DesktopAuthCard onAuthSuccess={onAuthSuccess} />);
    await advance(0);
    return { onAuthSuccess, ...view };
  }

  const button = (name: string) => screen.getByRole('button', { name });

  function pollAnswers(...answers: AuthPollResult[]) {
    return vi
      .spyOn(authService, 'checkAuthStatus')
      .mockImplementation(async () => (answers.length > 1 ? answers.shift()! : answers[0]!));
  }

  it.each([
    ['Google', 'initiateGoogleAuth'],
    ['Microsoft', 'initiateMicrosoftAuth'],
  ] as const)('%s: busy while polling, then signs in with the polled user', async (name, start) => {
    vi.spyOn(authService, start).mockResolvedValue('poll-key');
    const poll = pollAnswers({ status: 'pending' }, { status: 'retry', retryAfterMs: 1000 }, complete);
    const { onAuthSuccess } = await renderCard();

    fireEvent.click(button(`Continue with ${name}`));
    await advance(0);
    expect(button('Continue with Google')).toBeDisabled();
    expect(button('Continue with Microsoft')).toBeDisabled();
    expect(button('Processing...')).toBeDisabled();

    await advance(1500 + 2000);
    expect(poll).toHaveBeenCalledTimes(2);
    await advance(3999);
    expect(onAuthSuccess).not.toHaveBeenCalled();
    await advance(1);
    expect(onAuthSuccess).toHaveBeenCalledExactlyOnceWith(user);
    expect(poll).toHaveBeenCalledWith('poll-key');
  });

  it('a second press while one sign-in runs starts nothing', async () => {
    const start = vi.spyOn(authService, 'initiateGoogleAuth').mockResolvedValue('poll-key');
    pollAnswers({ status: 'pending' });
    await renderCard();

    fireEvent.click(button('Continue with Google'));
    fireEvent.click(button('Continue with Google'));
    fireEvent.click(button('Continue with Microsoft'));
    await advance(0);
    expect(start).toHaveBeenCalledOnce();
  });

  it.each([
    [
      'Google',
      'initiateGoogleAuth',
      new Error('Sign-in service returned an invalid response. Please try again.'),
      'Sign-in service returned an invalid response. Please try again.',
    ],
    [
      'Google',
      'initiateGoogleAuth',
      new Error(''),
      'Could not start Google sign-in. Check your connection and try again.',
    ],
    [
      'Microsoft',
      'initiateMicrosoftAuth',
      new Error(''),
      'Could not start Microsoft sign-in. Check your connection and try again.',
    ],
    ['Microsoft', 'initiateMicrosoftAuth', 'The shell refused to open the target', 'An unknown error occurred'],
  ] as const)('%s: a failed start shows its text and frees the buttons', async (name, start, failure, text) => {
    vi.spyOn(authService, start).mockRejectedValue(failure);
    const poll = pollAnswers({ status: 'pending' });
    await renderCard();

    fireEvent.click(button(`Continue with ${name}`));
    await advance(0);
    expect(screen.getByRole('alert')).toHaveTextContent(text);
    expect(card.console.error).toHaveBeenCalledWith(`${name} Sign In error:`, expect.anything());
    expect(button(`Continue with ${name}`)).toBeEnabled();
    await advance(10_000);
    expect(poll).not.toHaveBeenCalled();
  });

  it('the chain ends with the backend text, and the buttons work again', async () => {
    vi.spyOn(authService, 'initiateGoogleAuth').mockResolvedValue('poll-key');
    pollAnswers({ status: 'error', message: 'Google sign-in was cancelled. Please try again.' });
    await renderCard();

    fireEvent.click(button('Continue with Google'));
    await advance(1500);
    expect(screen.getByRole('alert')).toHaveTextContent('Google sign-in was cancelled. Please try again.');
    expect(button('Continue with Google')).toBeEnabled();
    expect(button('Welcome Back')).toBeEnabled();
  });

  it('times out at the first poll due after five minutes', async () => {
    vi.spyOn(authService, 'initiateGoogleAuth').mockResolvedValue('poll-key');
    pollAnswers({ status: 'pending' });
    await renderCard();

    fireEvent.click(button('Continue with Google'));
    await advance(301_499);
    expect(screen.queryByRole('alert')).not.toBeInTheDocument();
    await advance(1);
    expect(screen.getByRole('alert')).toHaveTextContent('Sign in timed out. Please try again.');
    expect(button('Continue with Google')).toBeEnabled();
  });

  it('completes from another view: the user went on to "Forgot password?" meanwhile', async () => {
    vi.spyOn(authService, 'initiateGoogleAuth').mockResolvedValue('poll-key');
    pollAnswers({ status: 'pending' }, complete);
    const { onAuthSuccess } = await renderCard();

    fireEvent.click(button('Continue with Google'));
    await advance(0);
    fireEvent.click(button('Forgot password?'));
    expect(button('Sending...')).toBeDisabled();
    await advance(3500);
    expect(onAuthSuccess).toHaveBeenCalledExactlyOnceWith(user);
  });

  it('a verification link while polling waits; after the failure text, back, and the link again, it verifies', async () => {
    vi.spyOn(authService, 'initiateGoogleAuth').mockResolvedValue('poll-key');
    pollAnswers({ status: 'pending' }, { status: 'error', message: 'Authentication request was invalid.' });
    const verify = vi.spyOn(authService, 'verifyEmail').mockResolvedValue({ success: true });
    await renderCard();

    fireEvent.click(button('Continue with Google'));
    await advance(0);
    act(() => card.store.shell.deliverDeepLinks(['quorvane://verify-email?token=v-1']));
    expect(screen.getByRole('heading', { name: 'Verifying Email...' })).toBeInTheDocument();
    expect(screen.queryByRole('button', { name: 'Back to Sign In' })).not.toBeInTheDocument();

    await advance(3500);
    expect(screen.getByRole('alert')).toHaveTextContent('Authentication request was invalid.');
    expect(verify).not.toHaveBeenCalled();

    fireEvent.click(button('Back to Sign In'));
    act(() => card.store.shell.deliverDeepLinks(['quorvane://verify-email?token=v-1']));
    await advance(0);
    expect(verify).toHaveBeenCalledExactlyOnceWith('v-1');
    expect(screen.getByRole('heading', { name: 'Email Verified!' })).toBeInTheDocument();
  });

  it('stops polling when the card goes away', async () => {
    vi.spyOn(authService, 'initiateGoogleAuth').mockResolvedValue('poll-key');
    const poll = pollAnswers({ status: 'pending' });
    const { unmount, onAuthSuccess } = await renderCard();

    fireEvent.click(button('Continue with Google'));
    await advance(1500);
    unmount();
    await advance(60_000);
    expect(poll).toHaveBeenCalledOnce();
    expect(onAuthSuccess).not.toHaveBeenCalled();
  });

  it('starts no chain when the card went away during the start', async () => {
    let answer!: (key: string) => void;
    vi.spyOn(authService, 'initiateGoogleAuth').mockImplementation(() => new Promise((resolve) => (answer = resolve)));
    const poll = pollAnswers({ status: 'pending' });
    const { unmount } = await renderCard();

    fireEvent.click(button('Continue with Google'));
    unmount();
    answer('poll-key');
    await advance(60_000);
    expect(poll).not.toHaveBeenCalled();
  });
});
