import type { SubmitEvent } from 'react';
import { AuthMessage, AUTH_MESSAGE_ID, type CardMessage } from './AuthMessage';
import { Spinner } from './Spinner';
import { TextBackButton } from './TextBackButton';

interface ForgotPasswordViewProps {
  email: string;
  loading: boolean;
  message: CardMessage | null;
  onEmailChange: (email: string) => void;
  onSubmit: () => void;
  onBack: () => void;
}

/** Asks for a reset e-mail. */
export function ForgotPasswordView({
  email,
  loading,
  message,
  onEmailChange,
  onSubmit,
  onBack,
}: ForgotPasswordViewProps) {
  const submit = (event: SubmitEvent<HTMLFormElement>) => {
    event.preventDefault();
    onSubmit();
  };
  return (
    <div className="flex w-full animate-fade-in flex-col gap-4">
      <div className="text-center">
        <h2 className="m-0 text-xl font-semibold text-white">Reset Password</h2>
        <p className="mt-1 mb-0 text-sm text-muted-foreground">
          Enter your email address and we&apos;ll send you a link to reset your password.
        </p>
      </div>
      {message && <AuthMessage message={message} />}
      <form className="flex w-full flex-col gap-4" onSubmit={submit}>
        <div>
          <label htmlFor="forgot-email" className="mb-1.5 block text-sm font-medium text-indigo-100">
            Email Address
          </label>
          <input
            id="forgot-email"
            type="email"
            placeholder="you@example.com"
            autoComplete="email"
            required
            value={email}
            aria-describedby={message ? AUTH_MESSAGE_ID : undefined}
            onChange={(event) => onEmailChange(event.target.value)}
            className="input-field"
          />
        </div>
        <button type="submit" disabled={loading} className="primary-button flex items-center justify-center gap-2">
          {loading && <Spinner />}
          {loading ? 'Sending...' : 'Send Reset Link'}
        </button>
      </form>
      <TextBackButton onClick={onBack} />
    </div>
  );
}
