import '@testing-library/jest-dom/vitest';
import { act, fireEvent, render, screen, waitFor } from '@testing-library/react';
import userEvent from '@testing-library/user-event';
import { describe, expect, it, vi } from 'vitest';
import { useScriptedBackend, wireUser } from '../services/testing/scriptedBackend';
import { DesktopAuthCard } from './DesktopAuthCard';
import { useAuthCardSetup } from './testing/authCardSetup';

const WINDOW_COMMANDS = [
  'plugin:window|set_size',
  'plugin:window|set_resizable',
  'plugin:window|set_decorations',
  'plugin:window|center',
  'plugin:window|show',
  'plugin:window|set_focus',
];
const RESET_TOKEN = 'SECRET-RESET-0123456789abcdef';
const VERIFY_TOKEN = 'SECRET-VERIFY-0123456789abcdef';
const NEW_PASSWORD = 'SECRET-new-pass-12';

describe('DesktopAuthCard: reset and verification', () => {
  const backend = useScriptedBackend();
  const card = useAuthCardSetup({ windowCommands: WINDOW_COMMANDS });

  async function renderCard() {
    const onAuthSuccess = vi.fn();
    const view = render(<DesktopAuthCard onAuthSuccess={onAuthSuccess} />);
    await waitFor(() => expect(card.store.shell.listenedEvents()).toContain('deep-link://new-url'));
    return { onAuthSuccess, ...view };
  }

  const deliver = (urls: string[], times = 1) => {
    act(() => {
      card.store.shell.deliverDeepLinks(urls, times);
    });
  };
  const focusRequests = () => card.store.shell.calls.filter((call) => call.cmd === 'plugin:window|set_focus').length;
  const verifyRequests = () => backend.requestsTo('GET', '/auth/verify-email');

  describe('password reset', () => {
    it('asks for a reset e-mail with the address as typed and confirms, whatever the answer says', async () => {
      backend.answer('POST', '/auth/request-password-reset', { json: { success: false } });
      await renderCard();

      await userEvent.click(screen.getByRole('button', { name: 'Forgot password?' }));
      expect(screen.getByRole('heading', { name: 'Reset Password' })).toBeInTheDocument();
      await userEvent.type(screen.getByLabelText('Email Address'), 'Ana.Lima@Example.com');
      await userEvent.click(screen.getByRole('button', { name: 'Send Reset Link' }));

      expect(await screen.findByRole('heading', { name: 'Check Your Email' })).toBeInTheDocument();
      expect(screen.getByText('Ana.Lima@Example.com', { selector: 'strong' })).toBeInTheDocument();
      expect(JSON.parse(backend.requestsTo('POST', '/auth/request-password-reset')[0]!.body)).toEqual({
        email: 'ana.lima@example.com',
      });

      // Back empties the address: a second visit starts with an empty field.
      await userEvent.click(screen.getByRole('button', { name: 'Back to Sign In' }));
      await userEvent.click(screen.getByRole('button', { name: 'Forgot password?' }));
      expect(screen.getByLabelText('Email Address')).toHaveValue('');
    });

    it.each([
      [
        'the backend text',
        { status: 429, json: { success: false, error: 'Too many requests, slow down.' } },
        'Too many requests, slow down.',
      ],
      [
        'the backend message',
        { status: 400, json: { error: { code: 'X', message: 'Address refused.' } } },
        'Address refused.',
      ],
      ['the fallback without any text', { status: 500, json: {} }, 'Failed to send reset email. Please try again.'],
    ])('shows %s when the reset request fails', async (_case, reply, text) => {
      backend.answer('POST', '/auth/request-password-reset', reply);
      await renderCard();
      await userEvent.click(screen.getByRole('button', { name: 'Forgot password?' }));
      await userEvent.type(screen.getByLabelText('Email Address'), 'ana@example.com');
      await userEvent.click(screen.getByRole('button', { name: 'Send Reset Link' }));

      expect(await screen.findByRole('alert')).toHaveTextContent(text);
      expect(screen.getByRole('heading', { name: 'Reset Password' })).toBeInTheDocument();
    });

    it('takes a reset link, refuses a short password without sending, and resets with 12 characters', async () => {
      backend.answer('POST', '/auth/reset-password', { json: { success: true } });
      await renderCard();
      await userEvent.type(screen.getByLabelText('Email Address'), 'typed@example.com');

      deliver([`quorvane://reset-password?token=${RESET_TOKEN}`]);
      expect(screen.getByRole('heading', { name: 'Set New Password' })).toBeInTheDocument();
      await waitFor(() => expect(focusRequests()).toBe(1));

      const field = screen.getByLabelText('New Password');
      expect(field).toHaveAttribute('minlength', '12');
      await userEvent.type(field, NEW_PASSWORD.slice(0, 11));
      // The field's own validation would hold this back; the card checks again.
      fireEvent.submit(field.closest('form')!);
      expect(screen.getByRole('alert')).toHaveTextContent('Password must be at least 12 characters');
      expect(backend.requestsTo('POST', '/auth/reset-password')).toHaveLength(0);

      await userEvent.type(field, NEW_PASSWORD.slice(11));
      await userEvent.click(screen.getByRole('button', { name: 'Reset Password' }));
      expect(await screen.findByRole('heading', { name: 'Password Reset Complete' })).toBeInTheDocument();
      expect(JSON.parse(backend.requestsTo('POST', '/auth/reset-password')[0]!.body)).toEqual({
        token: RESET_TOKEN,
        password: NEW_PASSWORD,
      });

      await userEvent.click(screen.getByRole('button', { name: 'Sign In' }));
      expect(screen.getByLabelText('Email Address')).toHaveValue('typed@example.com');
      expect(card.consoleText()).not.toMatch(/SECRET/);
    });

    it.each([
      ['an answer without success', { json: { success: false, error: { message: 'Token spent.' } } }, 'Token spent.'],
      [
        'an answer without a text',
        { json: { success: false } },
        'Failed to reset password. The link may have expired.',
      ],
      [
        'a refusal',
        {
          status: 400,
          json: { error: { code: 'INVALID_TOKEN', message: 'This reset link is invalid or has expired.' } },
        },
        'This reset link is invalid or has expired.',
      ],
      ['a refusal without a text', { status: 502, json: {} }, 'Failed to reset password. Please try again.'],
    ])('stays on the form with the text of %s', async (_case, reply, text) => {
      backend.answer('POST', '/auth/reset-password', reply);
      await renderCard();
      deliver([`quorvane://app/reset-password/${RESET_TOKEN}`]);
      await userEvent.type(screen.getByLabelText('New Password'), NEW_PASSWORD);
      await userEvent.click(screen.getByRole('button', { name: 'Reset Password' }));

      expect(await screen.findByRole('alert')).toHaveTextContent(text);
      expect(screen.getByRole('heading', { name: 'Set New Password' })).toBeInTheDocument();
    });

    it('a repeated delivery of the reset link keeps the half-typed password and asks for focus once', async () => {
      await renderCard();
      deliver([`quorvane://reset-password?token=${RESET_TOKEN}`]);
      await userEvent.type(screen.getByLabelText('New Password'), 'half');
      deliver([`quorvane://reset-password?token=${RESET_TOKEN}`], 2);

      expect(screen.getByLabelText('New Password')).toHaveValue('half');
      await waitFor(() => expect(focusRequests()).toBe(1));
    });
  });

  describe('e-mail verification', () => {
    it('verifies a link once however often the shell delivers it', async () => {
      backend.answer('GET', '/auth/verify-email', { json: {} });
      await renderCard();

      deliver([`quorvane://verify-email?token=${VERIFY_TOKEN}`], 3);
      expect(await screen.findByRole('heading', { name: 'Email Verified!' })).toBeInTheDocument();
      deliver([`quorvane://verify-email?token=${VERIFY_TOKEN}`]);

      expect(verifyRequests()).toHaveLength(1);
      expect(verifyRequests()[0]!.url).toBe(`/auth/verify-email?token=${VERIFY_TOKEN}`);
      expect(screen.getByRole('heading', { name: 'Email Verified!' })).toBeInTheDocument();
      expect(card.consoleText()).toContain('[Deep Link] Found verify-email token');
      expect(card.consoleText()).not.toMatch(/SECRET/);
    });

    it('after a failure offers the way back, and the same link again verifies again', async () => {
      let answers = 0;
      backend.answer('GET', '/auth/verify-email', () =>
        ++answers === 1
          ? {
              status: 400,
              json: { error: { code: 'INVALID_TOKEN', message: 'This verification link is invalid or has expired.' } },
            }
          : { json: { success: true } },
      );
      await renderCard();

      deliver([`quorvane://app/verify-email/${VERIFY_TOKEN}/more`]);
      expect(await screen.findByRole('alert')).toHaveTextContent('This verification link is invalid or has expired.');
      expect(screen.getByRole('heading', { name: 'Email Verification' })).toBeInTheDocument();
      expect(screen.getByRole('button', { name: 'Back to Sign In' })).toBeInTheDocument();

      deliver([`quorvane://app/verify-email/${VERIFY_TOKEN}/more`]);
      expect(await screen.findByRole('heading', { name: 'Email Verified!' })).toBeInTheDocument();
      expect(verifyRequests()).toHaveLength(2);
    });

    it('a second link that comes while the first is verified is verified after it', async () => {
      let release!: () => void;
      backend.answer('GET', '/auth/verify-email', (request) =>
        request.url.includes('first')
          ? { json: { success: true }, after: new Promise<void>((go) => (release = go)) }
          : { json: { success: false, error: 'nope' } },
      );
      await renderCard();

      deliver(['quorvane://verify-email?token=first']);
      await waitFor(() => expect(verifyRequests()).toHaveLength(1));
      deliver(['quorvane://verify-email?token=second']);
      expect(screen.getByRole('heading', { name: 'Verifying Email...' })).toBeInTheDocument();
      release();

      await waitFor(() => expect(verifyRequests()).toHaveLength(2));
      expect(await screen.findByRole('alert')).toBeInTheDocument();
      expect(screen.queryByRole('heading', { name: 'Email Verified!' })).not.toBeInTheDocument();
    });

    it('a verification link that comes while a resend runs is verified when the resend has answered', async () => {
      let release!: () => void;
      backend.answer('POST', '/auth/register', {
        status: 201,
        json: { success: true, user: wireUser(), verificationRequired: true },
      });
      backend.answer('POST', '/auth/resend-verification', {
        json: { success: true },
        after: new Promise<void>((go) => (release = go)),
      });
      backend.answer('GET', '/auth/verify-email', { json: { success: true } });
      await renderCard();
      await userEvent.click(screen.getByRole('button', { name: 'Sign Up' }));
      await userEvent.type(screen.getByLabelText('Email Address'), 'ana@example.com');
      await userEvent.type(screen.getByLabelText('Password'), 'SECRET-PASSWORD-1');
      await userEvent.click(screen.getByRole('button', { name: 'Get Started' }));
      await userEvent.click(await screen.findByRole('button', { name: 'Resend verification email' }));
      await waitFor(() => expect(backend.requestsTo('POST', '/auth/resend-verification')).toHaveLength(1));

      deliver([`quorvane://verify-email?token=${VERIFY_TOKEN}`]);
      expect(screen.getByRole('heading', { name: 'Verifying Email...' })).toBeInTheDocument();
      expect(verifyRequests()).toHaveLength(0);
      release();

      expect(await screen.findByRole('heading', { name: 'Email Verified!' })).toBeInTheDocument();
      expect(verifyRequests()).toHaveLength(1);
      expect(screen.queryByText('Verification email sent! Check your inbox.')).not.toBeInTheDocument();
    });

    it('a verification answer that comes after the user moved on changes nothing', async () => {
      let release!: () => void;
      backend.answer('GET', '/auth/verify-email', {
        json: { success: true },
        after: new Promise<void>((go) => (release = go)),
      });
      await renderCard();
      deliver([`quorvane://verify-email?token=${VERIFY_TOKEN}`]);
      await waitFor(() => expect(verifyRequests()).toHaveLength(1));

      deliver([`quorvane://reset-password?token=${RESET_TOKEN}`]);
      release();
      await waitFor(() => expect(screen.getByRole('button', { name: 'Reset Password' })).toBeEnabled());
      expect(screen.getByRole('heading', { name: 'Set New Password' })).toBeInTheDocument();
    });

    it.each([
      ['a megabyte token', `quorvane://verify-email?token=${'a'.repeat(1 << 20)}`],
      ['a megabyte token in the path', `quorvane://app/verify-email/${'%'.repeat(1 << 20)}`],
    ])('refuses %s with a clear text and sends nothing', async (_case, url) => {
      await renderCard();
      deliver([url]);

      expect(screen.getByRole('alert')).toHaveTextContent('This verification link is invalid or has expired.');
      expect(screen.getByRole('button', { name: 'Back to Sign In' })).toBeInTheDocument();
      expect(verifyRequests()).toHaveLength(0);
    });

    it('sends a token with broken percent-encoding as read, and shows the refusal', async () => {
      backend.answer('GET', '/auth/verify-email', {
        status: 400,
        json: { error: { code: 'INVALID_TOKEN', message: 'This verification link is invalid or has expired.' } },
      });
      await renderCard();
      deliver(['quorvane://verify-email?token=%E0%A4%A%zz']);

      expect(await screen.findByRole('alert')).toHaveTextContent('This verification link is invalid or has expired.');
      expect(verifyRequests()[0]!.url).toBe(`/auth/verify-email?token=${encodeURIComponent('\uFFFD%A%zz')}`);
    });

    it('a reset link that is too long leads to the reset request with a clear text', async () => {
      await renderCard();
      deliver([`quorvane://reset-password?token=${'b'.repeat(1 << 20)}`]);

      expect(screen.getByRole('heading', { name: 'Reset Password' })).toBeInTheDocument();
      expect(screen.getByRole('alert')).toHaveTextContent('This reset link is invalid or has expired.');
    });

    it('a list without a usable link changes nothing', async () => {
      await renderCard();
      await userEvent.type(screen.getByLabelText('Email Address'), 'kept@example.com');
      deliver(['quorvane://reset-password/abc', 'quorvane://oauth/asana/done?status=ok', 'not a url']);

      expect(screen.getByLabelText('Email Address')).toHaveValue('kept@example.com');
      expect(focusRequests()).toBe(0);
      expect(card.consoleText()).toContain('[Deep Link] Received');
    });

    it('reads a link from the page address once and drops it from the address', async () => {
      backend.answer('GET', '/auth/verify-email', { json: { success: true } });
      window.history.replaceState(null, '', `/?token=${VERIFY_TOKEN}&action=verify-email#top`);
      await renderCard();

      expect(await screen.findByRole('heading', { name: 'Email Verified!' })).toBeInTheDocument();
      expect(window.location.search).toBe('');
      expect(window.location.hash).toBe('');
      expect(focusRequests()).toBe(0);
    });

    it('takes no link once the card is gone', async () => {
      const { unmount } = await renderCard();
      unmount();
      expect(card.store.shell.listenedEvents()).toEqual([]);
    });

    it('works without links when the listener cannot be set up', async () => {
      card.store.shell.listen = () => Promise.reject('listening refused');
      render(<DesktopAuthCard onAuthSuccess={vi.fn()} />);

      await waitFor(() =>
        expect(card.console.error).toHaveBeenCalledWith('[Deep Link] Failed to setup listener:', 'listening refused'),
      );
      await userEvent.click(screen.getByRole('button', { name: 'Forgot password?' }));
      expect(screen.getByRole('heading', { name: 'Reset Password' })).toBeInTheDocument();
    });
  });

  describe('verification notice', () => {
    async function reachNotice() {
      backend.answer('POST', '/auth/register', {
        status: 201,
        json: { success: true, user: wireUser(), verificationRequired: true },
      });
      await renderCard();
      await userEvent.click(screen.getByRole('button', { name: 'Sign Up' }));
      await userEvent.type(screen.getByLabelText('Email Address'), ' Ana@Example.com');
      await userEvent.type(screen.getByLabelText('Password'), 'SECRET-PASSWORD-1');
      await userEvent.click(screen.getByRole('button', { name: 'Get Started' }));
      expect(await screen.findByRole('heading', { name: 'Verify Your Email' })).toBeInTheDocument();
    }

    it('resends to the address, trimmed and in lower case, and shows the note in green', async () => {
      backend.answer('POST', '/auth/resend-verification', { json: { success: true } });
      await reachNotice();
      await userEvent.click(screen.getByRole('button', { name: 'Resend verification email' }));

      expect(await screen.findByRole('status')).toHaveTextContent('Verification email sent! Check your inbox.');
      expect(JSON.parse(backend.requestsTo('POST', '/auth/resend-verification')[0]!.body)).toEqual({
        email: 'ana@example.com',
      });
      await waitFor(() => expect(screen.queryByRole('status')).not.toBeInTheDocument(), { timeout: 4000 });
    });

    it.each([
      ['a failure text in red', { status: 429, json: { error: 'Too many requests' } }, 'alert', 'Too many requests'],
      [
        'a failure text that says "sent" in green',
        { status: 400, json: { error: 'Already sent recently' } },
        'status',
        'Already sent recently',
      ],
    ])('shows %s', async (_case, reply, role, text) => {
      backend.answer('POST', '/auth/resend-verification', reply);
      await reachNotice();
      await userEvent.click(screen.getByRole('button', { name: 'Resend verification email' }));
      expect(await screen.findByRole(role)).toHaveTextContent(text);
    });
  });
});
