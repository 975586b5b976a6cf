/** State shared by the application shell and the screens it draws. */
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
