import type { SubmitEvent } from 'react';
import { AUTH_MESSAGE_ID } from './AuthMessage';
import type { AuthTab } from './AuthTabs';
import { emailFormatNote } from './emailFormat';
import { PasswordInput } from './PasswordInput';
import { Spinner } from './Spinner';

interface EmailAuthFormProps {
  tab: AuthTab;
  email: string;
  password: string;
  emailFormatError: string | null;
  /** The message area is shown, so the e-mail field can point to it. */
  messageShown: boolean;
  loading: boolean;
  onEmailChange: (email: string) => void;
  onPasswordChange: (password: string) => void;
  onEmailFormatError: (note: string | null) => void;
  onForgotPassword: () => void;
  onSubmit: () => void;
}

const LABEL = 'mb-1.5 block text-sm font-medium text-indigo-100';

export function EmailAuthForm({
  tab,
  email,
  password,
  emailFormatError,
  messageShown,
  loading,
  onEmailChange,
  onPasswordChange,
  onEmailFormatError,
  onForgotPassword,
  onSubmit,
}: EmailAuthFormProps) {
  const submit = (event: SubmitEvent<HTMLFormElement>) => {
    event.preventDefault();
    onSubmit();
  };
  const describedBy = emailFormatError ? 'auth-email-error' : messageShown ? AUTH_MESSAGE_ID : undefined;
  const label = loading ? 'Processing...' : tab === 'sign-in' ? 'Welcome Back' : 'Get Started';

  return (
    <form className="flex w-full flex-col gap-3" onSubmit={submit}>
      <div>
        <label htmlFor="auth-email" className={LABEL}>
          Email Address
        </label>
        <input
          id="auth-email"
          type="email"
          placeholder="you@example.com"
          autoComplete="email"
          required
          value={email}
          aria-invalid={emailFormatError ? true : undefined}
          aria-describedby={describedBy}
          onChange={(event) => {
            onEmailChange(event.target.value);
            onEmailFormatError(null);
          }}
          onBlur={(event) => onEmailFormatError(emailFormatNote(event.target.value))}
          className={`input-field ${emailFormatError ? 'border-red-400 hover:border-red-400 focus:border-red-400' : ''}`}
        />
        {emailFormatError && (
          <p id="auth-email-error" className="mt-1.5 mb-0 text-xs text-red-400">
            {emailFormatError}
          </p>
        )}
      </div>
      <div>
        <label htmlFor="auth-password" className={LABEL}>
          Password
        </label>
        <PasswordInput
          id="auth-password"
          placeholder="••••••••"
          autoComplete={tab === 'sign-in' ? 'current-password' : 'new-password'}
          required
          value={password}
          onChange={(event) => onPasswordChange(event.target.value)}
        />
        <button
          type="button"
          onClick={onForgotPassword}
          className="mt-1.5 text-sm text-indigo-300 transition-colors hover:text-white"
        >
          Forgot password?
        </button>
      </div>
      {/* A new button for each label: WebKitGTK without compositing repaints only the new label's box
          when a label changes in place, and left the last pixel column of a longer old one standing. */}
      <button
        key={label}
        type="submit"
        disabled={loading}
        className="primary-button mt-1 flex items-center justify-center gap-2"
      >
        {loading && <Spinner />}
        {label}
      </button>
    </form>
  );
}
