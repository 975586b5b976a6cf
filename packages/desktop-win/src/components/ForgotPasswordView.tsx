import { AUTH_MESSAGE_ID, type CardMessage } from './AuthMessage';
import { CardFormView } from './CardFormView';

interface ForgotPasswordViewProps {
  email: string;
  loading: boolean;
  message: CardMessage | null;
  onEmailChange: (email: string) => void;
  onSubmit: () => void;
  onBack: () => void;
}

/** Asks for a reset e-mail. */
export function ForgotPasswordView({ email, message, onEmailChange, ...form }: ForgotPasswordViewProps) {
  return (
    <CardFormView
      heading="Reset Password"
      intro="Enter your email address and we'll send you a link to reset your password."
      message={message}
      submitLabel="Send Reset Link"
      loadingLabel="Sending..."
      {...form}
    >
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
    </CardFormView>
  );
}
