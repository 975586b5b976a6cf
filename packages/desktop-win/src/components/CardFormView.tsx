import type { ReactNode, SubmitEvent } from 'react';
import { AuthMessage, type CardMessage } from './AuthMessage';
import { Spinner } from './Spinner';
import { TextBackButton } from './TextBackButton';

interface CardFormViewProps {
  heading: string;
  intro: ReactNode;
  message: CardMessage | null;
  loading: boolean;
  submitLabel: string;
  loadingLabel: string;
  onSubmit: () => void;
  onBack: () => void;
  /** The form's field(s), above its submit button. */
  children: ReactNode;
}

/** A sign-in card view with one short form, its message and the way back to signing in. */
export function CardFormView({
  heading,
  intro,
  message,
  loading,
  submitLabel,
  loadingLabel,
  onSubmit,
  onBack,
  children,
}: CardFormViewProps) {
  const submit = (event: SubmitEvent<HTMLFormElement>) => {
    event.preventDefault();
    onSubmit();
  };
  return (
    <div className="flex w-full animate-fade-in flex-col gap-4">
      <div className="text-center">
        <h2 className="m-0 text-xl font-semibold text-white">{heading}</h2>
        <p className="mt-1 mb-0 text-sm text-muted-foreground">{intro}</p>
      </div>
      {message && <AuthMessage message={message} />}
      <form className="flex w-full flex-col gap-4" onSubmit={submit}>
        <div>{children}</div>
        <button type="submit" disabled={loading} className="primary-button flex items-center justify-center gap-2">
          {loading && <Spinner />}
          {loading ? loadingLabel : submitLabel}
        </button>
      </form>
      <TextBackButton onClick={onBack} />
    </div>
  );
}
