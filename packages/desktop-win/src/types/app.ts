/** State shared by the application shell and the screens it draws. */
import type { AudioAnalyzerData } from '../recorder/levelMeter';
import type { CaptureFlowStore } from '../recorder/captureFlowStore';
import type { User } from '../services/authService';

/** Which view the content area of the full layout shows: capture, the account, the task tools or the task history. */
export type ActiveView = 'main' | 'account' | 'integrations' | 'history';

/** The window layout: the full application, or the compact HUD. */
export type AppMode = 'full' | 'mini';

export interface AuthState {
  user: User | null;
  /** True only until the session restore at start has decided. */
  loading: boolean;
}

/** The task tool last chosen in the capture flow. */
export interface SelectedIntegration {
  id: string;
  name: string;
  icon: string;
}

/** The shell's one recorder as the capture flow drives it; the shell owns every value. */
export interface RecordingStateFromApp {
  isRecording: boolean;
  /** The finished `audio/webm` recording. */
  audioBlob: Blob | null;
  /** The recorder's id of `audioBlob`; null while none is held. */
  audioBlobId: number | null;
  /** The capture flow: what became of each recording, the held parse, the send. */
  flow: CaptureFlowStore;
  stream: MediaStream | null;
  /** Whole seconds of the running or last recording. */
  recordingElapsed: number;
  /** Live levels of `stream`; the resting value while there is none. */
  audioData: AudioAnalyzerData;
  /** Starts a recording with the 60-second limit; nothing starts while a stopped one is handed over. */
  startRecording: () => void;
  /** Stops the recording the user ends (orb, Transcribe, the HUD's stop). */
  stopRecording: () => void;
  clearRecording: () => void;
  cancelRecording: () => void;
}
