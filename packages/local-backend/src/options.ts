/** How a stand-in backend is started. Everything is optional; the defaults suit a person trying it. */
import type { Clock } from './state/clock.js';

export interface LocalBackendOptions {
  /** 0 (the default) lets the system choose a free port. */
  port?: number;
  /** Serve `/__admin/` (fault switches, e-mails, state). Only for local tests. */
  admin?: boolean;
  /** Page origins allowed to call the backend from a browser. */
  corsOrigins?: string[];
  /** Where the client's own pages are served (the Trello sign-in ends on its callback page there). */
  shellPageOrigin?: string;
  /** Access-token lifetime; keep it short in tests to exercise the client's refresh. */
  accessTokenTtlMs?: number;
  refreshTokenTtlMs?: number;
  /** New e-mail accounts must verify their address before signing in. */
  requireEmailVerification?: boolean;
  /** The release manifest served at `/desktop/latest.json`, as is; none answers 404. */
  releaseManifest?: unknown;
  /**
   * A folder holding a published release (as `scripts/release.sh` writes it): without a manifest
   * above, its `latest.json` is the feed, and the files beside it are served at
   * `/desktop/releases/<name>`. Read on every request, so a release written later is served at once.
   */
  releaseDir?: string;
  /** Also listen with TLS (the updater refuses plain http), sharing the same state. */
  https?: { port?: number; key: string | Buffer; cert: string | Buffer };
  /** The service's web portal, used in e-mail links for the web. */
  portalOrigin?: string;
  /** Event stream timings. */
  streamKeepAliveMs?: number;
  streamLifetimeMs?: number;
  /** Request log lines (method, path, status, time); never tokens, passwords or queries. */
  log?: (line: string) => void;
  /**
   * Keep accounts, sessions, connections, tasks and e-mails in this file between runs (read at the
   * start, written after every request); none (the default) keeps them in memory only.
   */
  stateFile?: string;
  /** The time source for every expiry; tests pass their own to move time without waiting. */
  clock?: Clock;
}

export type ResolvedOptions = Required<
  Omit<LocalBackendOptions, 'https' | 'releaseManifest' | 'releaseDir' | 'log' | 'stateFile'>
> &
  Pick<LocalBackendOptions, 'https' | 'releaseDir' | 'log' | 'stateFile'> & { releaseManifest: unknown };

export const SHELL_PAGE_ORIGIN = 'app://localhost';

export function resolveOptions(options: LocalBackendOptions): ResolvedOptions {
  return {
    port: options.port ?? 0,
    admin: options.admin ?? false,
    corsOrigins: options.corsOrigins ?? [SHELL_PAGE_ORIGIN],
    shellPageOrigin: options.shellPageOrigin ?? SHELL_PAGE_ORIGIN,
    accessTokenTtlMs: options.accessTokenTtlMs ?? 15 * 60 * 1000,
    refreshTokenTtlMs: options.refreshTokenTtlMs ?? 30 * 24 * 60 * 60 * 1000,
    requireEmailVerification: options.requireEmailVerification ?? true,
    releaseManifest: options.releaseManifest ?? null,
    releaseDir: options.releaseDir,
    https: options.https,
    portalOrigin: options.portalOrigin ?? 'https://app.quorvane.com',
    streamKeepAliveMs: options.streamKeepAliveMs ?? 15_000,
    streamLifetimeMs: options.streamLifetimeMs ?? 10 * 60 * 1000,
    log: options.log,
    stateFile: options.stateFile,
    clock: options.clock ?? (() => Date.now()),
  };
}
