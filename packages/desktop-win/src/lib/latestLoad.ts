/**
 * Loads where only the newest answer counts. Each `begin` starts a load and supersedes the one
 * before: its `signal` aborts, so the request it was given to stops, and its `current()` turns false
 * for good, so an answer that still arrives changes nothing. `supersede` does the same to every load
 * begun so far without starting another: a local change that is newer than any answer on its way,
 * a move of the user, a screen or session going away.
 *
 * A load is also bound to the session it was begun in: once a sign-out or another sign-in has
 * changed the session, its answer belongs to nobody on screen. Loads that outlive sessions (the
 * sign-in itself, the restore that finds one) are made with `session: null`.
 */
import { currentSession } from '../services/tokenStore';

export interface Load {
  /** Aborts when the load is superseded; hand it to the request. */
  readonly signal: AbortSignal;
  /** True while no newer load has begun, nothing superseded this one and its session holds. */
  current(): boolean;
}

export interface LatestLoad {
  /** Starts a load, superseding (and aborting) every earlier one. */
  begin(): Load;
  /** Supersedes (and aborts) every load begun so far. */
  supersede(): void;
}

export interface LatestLoadOptions {
  /** Reads the session a load belongs to; null for loads that no session change makes stale. */
  session?: (() => unknown) | null;
}

export function createLatestLoad({ session = currentSession }: LatestLoadOptions = {}): LatestLoad {
  let newest: AbortController | null = null;

  const supersede = () => {
    newest?.abort();
    newest = null;
  };

  return {
    begin() {
      supersede();
      const controller = new AbortController();
      newest = controller;
      const begunIn = session?.();
      return {
        signal: controller.signal,
        current: () => newest === controller && (session === null || session() === begunIn),
      };
    },
    supersede,
  };
}
