/** Something, "@", something, a dot, something; no blanks and no second "@" anywhere. */
const EMAIL_SHAPE = /^[^\s@]+@[^\s@]+\.[^\s@]+$/;

const EMAIL_FORMAT_NOTE = 'Enter a valid email address.';

/** The e-mail field's note for `value` when the user leaves it; null when there is nothing to say. */
export function emailFormatNote(value: string): string | null {
  const trimmed = value.trim();
  return trimmed === '' || EMAIL_SHAPE.test(trimmed) ? null : EMAIL_FORMAT_NOTE;
}
