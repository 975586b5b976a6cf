import type { SubmitEvent } from 'react';
import { AuthMessage, type CardMessage } from './AuthMessage';
import { PasswordInput } from './PasswordInput';
import { Spinner } from './Spinner';
import { TextBackButton } from './TextBackButton';

interface ResetPasswordViewProps {
  newPassword: string;
  loading: boolean;
  message: CardMessage | null;
  onPasswordChange: (password: string) => void;
  onSubmit: () => void;
  onBack: () => void;
}

/** Sets a new password with the token of a reset link. */
export function ResetPasswordView({
  newPassword,
  loading,
  message,
  onPasswordChange,
  onSubmit,
  onBack,
}: ResetPasswordViewProps) {
  const submit = (event: SubmitEvent<HTMLFormElement>) => {
    event.preventDefault();
    onSubmit();
  };
  return (
    <div className="flex w-full animate-fade-in flex-col gap-4">
      <div className="text-center">
        <h2 className="m-0 text-xl font-semibold text-white">Set New Password</h2>
        <p className="mt-1 mb-0 text-sm text-muted-foreground">Enter your new password below.</p>
      </div>
      {message && <AuthMessage message={message} />}
      <form className="flex w-full flex-col gap-4" onSubmit={submit}>
        <div>
          <label htmlFor="reset-new-password" className="mb-1.5 block text-sm font-medium text-indigo-100">
            New Password
          </label>
          <PasswordInput
            id="reset-new-password"
            placeholder="••••••••"
            autoComplete="new-password"
            required
            minLength={12}
            value={newPassword}
            onChange={(event) => onPasswordChange(event.target.value)}
          />
          <p className="mt-1.5 mb-0 text-xs text-muted-foreground">
            Minimum 12 characters. Use the eye icon to verify what you typed.
          </p>
        </div>
        <button type="submit" disabled={loading} className="primary-button flex items-center justify-center gap-2">
          {loading && <Spinner />}
          {loading ? 'Resetting...' : 'Reset Password'}
        </button>
      </form>
      <TextBackButton onClick={onBack} />
    </div>
  );
}
