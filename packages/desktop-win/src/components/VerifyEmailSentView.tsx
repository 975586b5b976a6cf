import { Mail } from 'lucide-react';
import { AuthMessage, type CardMessage } from './AuthMessage';

interface VerifyEmailSentViewProps {
  email: string;
  loading: boolean;
  message: CardMessage | null;
  onResend: () => void;
  onBack: () => void;
}

/** Shown when the backend wants the address verified before the account can sign in. */
export function VerifyEmailSentView({ email, loading, message, onResend, onBack }: VerifyEmailSentViewProps) {
  // The resend note and any failure share the one message area; a text about a sent mail is good news.
  const shown = message && ({ text: message.text, tone: message.text.includes('sent') ? 'success' : 'error' } as const);
  return (
    <div className="flex w-full animate-fade-in flex-col items-center gap-3 text-center">
      <span className="flex h-14 w-14 items-center justify-center rounded-full bg-indigo-500/20 text-indigo-300">
        <Mail size={26} aria-hidden="true" />
      </span>
      <h2 className="m-0 text-xl font-semibold text-white">Verify Your Email</h2>
      <p className="m-0 text-sm text-indigo-100">
        We&apos;ve sent a verification link to <strong className="font-semibold text-white">{email}</strong>.
      </p>
      <p className="m-0 text-xs text-muted-foreground">
        Please check your inbox and click the verification link to activate your account.
      </p>
      {shown && <AuthMessage message={shown} />}
      <button
        type="button"
        onClick={onResend}
        disabled={loading}
        className="text-sm text-indigo-200 underline underline-offset-2 transition-colors enabled:hover:text-white disabled:cursor-not-allowed disabled:opacity-60"
      >
        {loading ? 'Sending...' : 'Resend verification email'}
      </button>
      <button type="button" onClick={onBack} className="text-sm text-indigo-300 transition-colors hover:text-white">
        Back to Sign In
      </button>
    </div>
  );
}
