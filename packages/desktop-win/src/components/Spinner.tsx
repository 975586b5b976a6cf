interface SpinnerProps {
  /** Tailwind size and colour classes, e.g. "h-4 w-4 border-white". */
  className?: string;
}

/** A spinning ring; decorative, so the text beside it carries the meaning. */
export function Spinner({ className = 'h-4 w-4 border-white' }: SpinnerProps) {
  return (
    <span
      aria-hidden="true"
      className={`inline-block shrink-0 animate-spin rounded-full border-2 border-t-transparent ${className}`}
    />
  );
}
