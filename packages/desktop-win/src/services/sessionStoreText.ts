/**
 * Plain texts for the session store's own failures. The store passes the shell's error text on
 * unchanged ("Failed to decrypt auth token: …", "Failed to persist auth token: No space left on
 * device (os error 28)"); these say what it means for the user.
 */

/** The shell's texts for a stored session that cannot be read. */
const READ_FAILURE = /^(Failed to (read|decrypt) auth token|Data too large)\b/;

/** True for the store's text of a session file that could not be read. */
export function isSessionReadFailure(failure: unknown): failure is string {
  return typeof failure === 'string' && READ_FAILURE.test(failure);
}

/** The reason in a few plain words: a full disk and a read-only folder are named as such. */
function storeReason(failure: unknown): string {
  const text = typeof failure === 'string' ? failure : failure instanceof Error ? failure.message : '';
  if (/no space left on device|disk quota exceeded/i.test(text)) return 'the disk is full';
  if (/read-only file system|permission denied/i.test(text)) return 'the data folder cannot be written to';
  return text === '' ? 'the session store failed' : text;
}

export const sessionTexts = {
  unreadable: 'Your saved sign-in could not be read. Sign out, then sign in again.',
  notSaved: (failure: unknown) =>
    `Your sign-in could not be saved (${storeReason(failure)}). You stay signed in until you close Quorvane.`,
  notRemoved: (failure: unknown) =>
    `Could not sign out: your saved sign-in could not be removed from this computer (${storeReason(failure)}).`,
};
