/** The quiet way back to the sign-in form; usable while a request runs. */
export function TextBackButton({ label = '← Back to Sign In', onClick }: { label?: string; onClick: () => void }) {
  return (
    <button
      type="button"
      onClick={onClick}
      className="self-center text-sm text-indigo-300 transition-colors hover:text-white"
    >
      {label}
    </button>
  );
}
