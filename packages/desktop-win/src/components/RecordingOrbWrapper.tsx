import { RecordingOrbCanvas, type RecordingOrbProps } from './RecordingOrbCanvas';

/** What the capture view places: the orb with the same inputs, passed on unchanged. */
export function RecordingOrbWrapper(props: RecordingOrbProps) {
  return <RecordingOrbCanvas {...props} />;
}
