import { CheckCircle2 } from 'lucide-react';
import type { ReactNode } from 'react';

interface ConfirmationViewProps {
  heading: string;
  children: ReactNode;
  buttonLabel: string;
  onButton: () => void;
}

/** The end of an exchange by e-mail: a green check mark, what happened, and the way back. */
export function ConfirmationView({ heading, children, buttonLabel, onButton }: ConfirmationViewProps) {
  return (
    <div className="flex w-full animate-fade-in flex-col items-center gap-3 text-center">
      <span className="flex h-14 w-14 items-center justify-center rounded-full bg-green-500/15 text-green-400">
        <CheckCircle2 size={28} aria-hidden="true" />
      </span>
      <h2 className="m-0 text-xl font-semibold text-white">{heading}</h2>
      {children}
      <button type="button" onClick={onButton} className="primary-button mt-2 w-full">
        {buttonLabel}
      </button>
    </div>
  );
}
