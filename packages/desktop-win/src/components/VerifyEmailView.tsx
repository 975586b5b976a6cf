import { CheckCircle2 } from 'lucide-react';
import { AuthMessage, type CardMessage } from './AuthMessage';
import { Spinner } from './Spinner';

interface VerifyEmailViewProps {
  loading: boolean;
  message: CardMessage | null;
  onBack: () => void;
}

/**
 * The verification of a link's token runs by itself. Whenever a text shows, the way back is
 * offered too, so a failed verification is never a dead end.
 */
export function VerifyEmailView({ loading, message, onBack }: VerifyEmailViewProps) {
  return (
    <div className="flex w-full animate-fade-in flex-col items-center gap-3 text-center">
      <span className="flex h-14 w-14 items-center justify-center rounded-full bg-indigo-500/20 text-indigo-300">
        {loading ? <Spinner className="h-7 w-7 border-indigo-300" /> : <CheckCircle2 size={28} aria-hidden="true" />}
      </span>
      <h2 className="m-0 text-xl font-semibold text-white">{loading ? 'Verifying Email...' : 'Email Verification'}</h2>
      {message && <AuthMessage message={message} />}
      {message && (
        <button type="button" onClick={onBack} className="primary-button mt-2 w-full">
          Back to Sign In
        </button>
      )}
    </div>
  );
}
