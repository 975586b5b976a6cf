import { Mail } from 'lucide-react';

interface VerifyEmailSentViewProps {
  email: string;
  onBack: () => void;
}

/** Shown when the backend wants the address verified before the account can sign in. */
export function VerifyEmailSentView({ email, onBack }: VerifyEmailSentViewProps) {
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
      <button type="button" onClick={onBack} className="mt-2 text-sm text-indigo-300 transition-colors hover:text-white">
        Back to Sign In
      </button>
    </div>
  );
}
