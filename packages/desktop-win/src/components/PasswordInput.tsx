import { Eye, EyeOff } from 'lucide-react';
import { useState, type FocusEvent, type InputHTMLAttributes, type KeyboardEvent } from 'react';

type PasswordInputProps = Omit<InputHTMLAttributes<HTMLInputElement>, 'type'>;

let createdFields = 0;

/** A password field with a show/hide button and a Caps Lock notice. */
export function PasswordInput({ id, className, onBlur, onKeyDown, onKeyUp, ...inputProps }: PasswordInputProps) {
  const [generatedId] = useState(() => `password-input-${++createdFields}`);
  const fieldId = id ?? generatedId;
  const [revealed, setRevealed] = useState(false);
  const [capsLockOn, setCapsLockOn] = useState(false);

  const readCapsLock = (event: KeyboardEvent<HTMLInputElement>) => setCapsLockOn(event.getModifierState('CapsLock'));

  return (
    <div className="w-full">
      <div className="relative">
        <input
          {...inputProps}
          id={fieldId}
          type={revealed ? 'text' : 'password'}
          className={`input-field pr-11 ${className ?? ''}`}
          onKeyDown={(event) => {
            readCapsLock(event);
            onKeyDown?.(event);
          }}
          onKeyUp={(event) => {
            readCapsLock(event);
            onKeyUp?.(event);
          }}
          onBlur={(event: FocusEvent<HTMLInputElement>) => {
            setCapsLockOn(false);
            onBlur?.(event);
          }}
        />
        <button
          type="button"
          aria-label={revealed ? 'Hide password' : 'Show password'}
          aria-pressed={revealed}
          aria-controls={fieldId}
          onClick={() => setRevealed((current) => !current)}
          className="absolute top-1/2 right-2 flex h-8 w-8 -translate-y-1/2 items-center justify-center rounded-lg text-muted-foreground transition-colors hover:text-white focus-visible:outline-2 focus-visible:outline-indigo-400"
        >
          {revealed ? <EyeOff size={16} aria-hidden="true" /> : <Eye size={16} aria-hidden="true" />}
        </button>
      </div>
      {/* Always present, so assistive technology announces the notice when it appears. */}
      <div role="status" aria-live="polite">
        {capsLockOn && (
          <p className="mt-1.5 mb-0 flex items-center gap-1 text-xs text-amber-400">
            <span aria-hidden="true">!</span>
            Caps Lock is on.
          </p>
        )}
      </div>
    </div>
  );
}
