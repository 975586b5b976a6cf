/** A recording shorter than this many whole seconds of the recording clock is questioned before it is sent. */
export const SHORT_RECORDING_THRESHOLD_SECONDS = 2;

/**
 * Whether a finished recording must wait for the user's answer in the short-recording dialog rather
 * than go to transcription. `sendAnywayAllowed` is the user's "Send Anyway" for this recording.
 */
export function mustConfirmShortRecording(elapsedSeconds: number, sendAnywayAllowed: boolean): boolean {
  return !sendAnywayAllowed && elapsedSeconds < SHORT_RECORDING_THRESHOLD_SECONDS;
}
