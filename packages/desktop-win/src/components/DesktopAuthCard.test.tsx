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
  'plugin:window|minimize',
  'plugin:window|close',
];

const EMAIL = 'ana.lima@example.com';
const PASSWORD = 'SECRET-PASSWORD-1';
const pair = { token: 'SECRET-ACCESS', refreshToken: 'SECRET-REFRESH' };

describe('DesktopAuthCard', () => {
  const backend = useScriptedBackend();
  const card = useAuthCardSetup({ windowCommands: WINDOW_COMMANDS });

  function renderCard() {
    const onAuthSuccess = vi.fn();
    render(<DesktopAuthCard onAuthSuccess={onAuthSuccess} />);
    return onAuthSuccess;
  }

  async function submit(tab: 'Sign In' | 'Sign Up', email = EMAIL, password = PASSWORD) {
    if (tab === 'Sign Up') await userEvent.click(screen.getByRole('button', { name: 'Sign Up' }));
    await userEvent.type(screen.getByLabelText('Email Address'), email);
    await userEvent.type(screen.getByLabelText('Password'), password);
    await userEvent.click(screen.getByRole('button', { name: tab === 'Sign In' ? 'Welcome Back' : 'Get Started' }));
  }

  const windowCalls = () =>
    card.store.shell.calls.map((call) => call.cmd).filter((cmd) => cmd.startsWith('plugin:window|'));

  it('shapes and shows its window when mounted, in order, each after the last', async () => {
    renderCard();

    await waitFor(() => expect(windowCalls()).toEqual(WINDOW_COMMANDS.slice(0, 5)));
    expect(screen.getByRole('dialog', { name: 'Quorvane dialog' })).toBeInTheDocument();
    expect(screen.getByRole('heading', { name: 'Quorvane' })).toBeInTheDocument();
    expect(screen.getByText('Voice to task. Instantly.')).toBeInTheDocument();
    expect(screen.getByRole('img', { name: 'Quorvane Logo' })).toHaveAttribute('draggable', 'false');
  });

  it('skips the remaining window requests after a failure and only logs it', async () => {
    card.store.shell.handle('plugin:window|set_decorations', () => {
      throw 'Command plugin:window|set_decorations not allowed by ACL';
    });
    renderCard();

    await waitFor(() =>
      expect(card.console.error).toHaveBeenCalledWith(
        'Failed to initialize window:',
        'Command plugin:window|set_decorations not allowed by ACL',
      ),
    );
    expect(windowCalls()).toEqual(WINDOW_COMMANDS.slice(0, 3));
    expect(screen.queryByRole('alert')).not.toBeInTheDocument();
  });

  it('signs in: the pair is stored and the loaded profile handed over', async () => {
    backend.answer('POST', '/auth/login', { json: { success: true, user: wireUser(), ...pair } });
    backend.answer('GET', '/api/account/profile', { json: { success: true, data: wireUser({ turboMode: true }) } });
    const onAuthSuccess = renderCard();

    await submit('Sign In');

    await waitFor(() => expect(onAuthSuccess).toHaveBeenCalledTimes(1));
    expect(onAuthSuccess).toHaveBeenCalledWith(expect.objectContaining({ id: 'u-1', email: EMAIL, turboMode: true }));
    expect(JSON.parse(backend.requestsTo('POST', '/auth/login')[0]!.body)).toEqual({
      email: EMAIL,
      password: PASSWORD,
    });
    expect(JSON.parse(card.store.text!)).toEqual({ accessToken: pair.token, refreshToken: pair.refreshToken });
    expect(card.consoleText()).not.toMatch(/SECRET/);
  });

  it('signs up into a real session when the answer carries a token pair', async () => {
    backend.answer('POST', '/auth/register', { status: 201, json: { success: true, user: wireUser(), ...pair } });
    backend.answer('GET', '/api/account/profile', { json: { success: true, data: wireUser() } });
    const onAuthSuccess = renderCard();

    await submit('Sign Up');

    await waitFor(() =>
      expect(onAuthSuccess).toHaveBeenCalledWith(expect.objectContaining({ id: 'u-1', email: EMAIL })),
    );
    expect(JSON.parse(card.store.text!)).toEqual({ accessToken: pair.token, refreshToken: pair.refreshToken });
    expect(backend.requestsTo('GET', '/api/account/profile')[0]!.headers.authorization).toBe(`Bearer ${pair.token}`);
  });

  it.each([
    ['a sign-up', 'Sign Up', '/auth/register', 'Account created. Sign in to continue.', 'status'],
    ['a sign-in', 'Sign In', '/auth/login', 'Sign-in could not be completed. Please try again.', 'alert'],
  ] as const)('stays on the card when %s starts no session', async (_name, tab, path, text, role) => {
    backend.answer('POST', path, { json: { success: true, user: wireUser() } });
    const onAuthSuccess = renderCard();

    await submit(tab);

    expect((await screen.findByText(text)).closest(`[role="${role}"]`)).toHaveAttribute('id', 'auth-form-error');
    expect(onAuthSuccess).not.toHaveBeenCalled();
    expect(card.store.text).toBeNull();
    // Either way the next step is to sign in with what was typed.
    expect(screen.getByRole('button', { name: 'Sign In' })).toHaveAttribute('aria-pressed', 'true');
    expect(screen.getByLabelText('Email Address')).toHaveValue(EMAIL);
  });

  it.each([
    [
      'a sign-up answer',
      'Sign Up',
      '/auth/register',
      { status: 201, json: { success: true, user: wireUser(), verificationRequired: true } },
    ],
    [
      'a refused sign-in',
      'Sign In',
      '/auth/login',
      {
        status: 403,
        json: {
          success: false,
          error: { code: 'EMAIL_NOT_VERIFIED', message: 'Verify first' },
          verificationRequired: true,
        },
      },
    ],
  ] as const)('asks for verification after %s, then goes back keeping the form', async (_name, tab, path, reply) => {
    backend.answer('POST', path, reply);
    const onAuthSuccess = renderCard();
    // As typed: the backend, not the card, normalises the address.
    const typed = 'Ana.Lima@Example.com';

    await submit(tab, typed);

    expect(await screen.findByRole('heading', { name: 'Verify Your Email' })).toBeInTheDocument();
    expect(screen.getByText(typed)).toBeInTheDocument();
    expect(onAuthSuccess).not.toHaveBeenCalled();

    await userEvent.click(screen.getByRole('button', { name: 'Back to Sign In' }));
    expect(screen.getByRole('button', { name: tab }).getAttribute('aria-pressed')).toBe('true');
    expect(screen.getByLabelText('Email Address')).toHaveValue(typed);
    expect(screen.getByLabelText('Password')).toHaveValue(PASSWORD);
    expect(screen.queryByRole('alert')).not.toBeInTheDocument();
  });

  it.each([
    ['OAUTH_ACCOUNT_GOOGLE', 'Sign In', 'This account uses Google sign-in. Click "Continue with Google" above.'],
    [
      'OAUTH_ACCOUNT_MICROSOFT',
      'Sign In',
      'This account uses Microsoft sign-in. Click "Continue with Microsoft" above.',
    ],
    ['OAUTH_ACCOUNT_APPLE', 'Sign Up', 'This account uses Apple sign-in. Sign in with Apple from a supported device.'],
    ['USER_EXISTS_GOOGLE', 'Sign Up', 'This email is registered with Google. Click "Continue with Google" above.'],
    [
      'USER_EXISTS_MICROSOFT',
      'Sign Up',
      'This email is registered with Microsoft. Click "Continue with Microsoft" above.',
    ],
    [
      'USER_EXISTS_APPLE',
      'Sign In',
      'This email is registered with Apple. Sign in with Apple from a supported device.',
    ],
    ['USER_EXISTS', 'Sign Up', 'An account with this email already exists'],
  ] as const)('shows the text for %s on the %s tab', async (code, tab, text) => {
    const reply = {
      status: 409,
      json: { success: false, error: { code, message: 'An account with this email already exists' } },
    };
    backend.answer('POST', '/auth/login', reply);
    backend.answer('POST', '/auth/register', reply);
    renderCard();

    await submit(tab);

    expect(await screen.findByRole('alert')).toHaveTextContent(text);
  });

  it('falls back to "Authentication failed" when the failure has no text', async () => {
    backend.answer('POST', '/auth/login', { status: 422, json: { error: '' } });
    renderCard();

    await submit('Sign In');

    expect(await screen.findByRole('alert')).toHaveTextContent('Authentication failed');
  });

  it('is busy while a request runs: one submission, whatever Enter does meanwhile', async () => {
    let answer = () => undefined as void;
    backend.answer('POST', '/auth/login', {
      status: 401,
      json: { success: false, error: { code: 'INVALID_CREDENTIALS', message: 'Invalid email or password' } },
      after: new Promise<void>((resolve) => (answer = resolve)),
    });
    backend.answer('POST', '/auth/refresh', { status: 401, json: { error: 'no session' } });
    renderCard();

    await submit('Sign In');
    const busy = screen.getByRole('button', { name: 'Processing...' });
    expect(busy).toBeDisabled();
    fireEvent.submit(busy.closest('form')!);
    answer();

    expect(await screen.findByRole('alert')).toHaveTextContent('Invalid email or password');
    expect(backend.requestsTo('POST', '/auth/login')).toHaveLength(1);
    expect(screen.getByRole('button', { name: 'Welcome Back' })).toBeEnabled();
    expect(card.consoleText()).not.toMatch(/SECRET/);
  });

  it('notes a malformed address on leaving the field, without blocking, and forgets it on typing', async () => {
    renderCard();
    const field = screen.getByLabelText('Email Address');

    await userEvent.type(field, '   ');
    fireEvent.blur(field);
    expect(screen.queryByText('Enter a valid email address.')).not.toBeInTheDocument();

    await userEvent.clear(field);
    await userEvent.type(field, 'ana@example');
    fireEvent.blur(field);
    expect(screen.getByText('Enter a valid email address.')).toHaveAttribute('id', 'auth-email-error');
    expect(field).toHaveAttribute('aria-invalid', 'true');
    expect(field).toHaveAttribute('aria-describedby', 'auth-email-error');

    await userEvent.type(field, '.com');
    expect(screen.queryByText('Enter a valid email address.')).not.toBeInTheDocument();
    fireEvent.blur(field);
    expect(screen.queryByText('Enter a valid email address.')).not.toBeInTheDocument();
  });

  it.each([
    ['a@b.c', null],
    ['a@.bc', 'Enter a valid email address.'],
    ['a@bc.', 'Enter a valid email address.'],
    ['a b@c.d', 'Enter a valid email address.'],
    ['a@b@c.d', 'Enter a valid email address.'],
    ['  ana@example.com  ', null],
  ])('judges %j as %j', async (typed, note) => {
    renderCard();
    const field = screen.getByLabelText('Email Address');
    fireEvent.change(field, { target: { value: typed } });
    fireEvent.blur(field);

    expect(screen.queryByText('Enter a valid email address.')?.textContent ?? null).toBe(note);
  });

  it('switches tabs without touching the fields or the message', async () => {
    backend.answer('POST', '/auth/login', { status: 500, json: {} });
    renderCard();
    await submit('Sign In');
    const message = (await screen.findByRole('alert')).textContent;

    await userEvent.click(screen.getByRole('button', { name: 'Sign Up' }));

    expect(screen.getByRole('button', { name: 'Get Started' })).toBeInTheDocument();
    expect(screen.getByRole('alert')).toHaveTextContent(message);
    expect(screen.getByLabelText('Email Address')).toHaveValue(EMAIL);
    expect(screen.getByLabelText('Password')).toHaveValue(PASSWORD);
    expect(screen.getByLabelText('Email Address')).toHaveAttribute('aria-describedby', 'auth-form-error');
  });

  it('draws the product mark when the logo image cannot load', () => {
    renderCard();
    act(() => {
      fireEvent.error(screen.getByRole('img', { name: 'Quorvane Logo' }));
    });
    expect(screen.getByRole('img', { name: 'Quorvane Logo' }).tagName).toBe('SPAN');
  });
});
