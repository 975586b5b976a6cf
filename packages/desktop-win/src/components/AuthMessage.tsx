export interface CardMessage {
  text: string;
  tone: 'error' | 'success';
}

export const AUTH_MESSAGE_ID = 'auth-form-error';

/** The sign-in card's one message area; errors are announced at once. */
export function AuthMessage({ message }: { message: CardMessage }) {
  const error = message.tone === 'error';
  return (
    <div
      id={AUTH_MESSAGE_ID}
      role={error ? 'alert' : 'status'}
      className={`w-full animate-fade-in rounded-xl border px-4 py-3 text-sm ${
        error ? 'border-red-500/30 bg-red-500/10 text-red-300' : 'border-green-500/30 bg-green-500/10 text-green-400'
      }`}
    >
      {message.text}
    </div>
  );
}
