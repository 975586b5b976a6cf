import type { CardMessage } from './AuthMessage';
import { CardFormView } from './CardFormView';
import { PasswordInput } from './PasswordInput';

interface ResetPasswordViewProps {
  newPassword: string;
  loading: boolean;
  message: CardMessage | null;
  onPasswordChange: (password: string) => void;
  onSubmit: () => void;
  onBack: () => void;
}

/** Sets a new password with the token of a reset link. */
export function ResetPasswordView({ newPassword, onPasswordChange, ...form }: ResetPasswordViewProps) {
  return (
    <CardFormView
      heading="Set New Password"
      intro="Enter your new password below."
      submitLabel="Reset Password"
      loadingLabel="Resetting..."
      {...form}
    >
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
    </CardFormView>
  );
}
