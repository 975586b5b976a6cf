/// <reference types="vite/client" />

interface ImportMetaEnv {
  /** The backend origin the client was built for. */
  readonly QUORVANE_API_URL: string;
  /** Crash-reporting endpoint (Sentry DSN); empty keeps crash reporting off. */
  readonly QUORVANE_SENTRY_DSN: string;
  /** Environment name of crash reports; empty means the build mode. */
  readonly QUORVANE_SENTRY_ENVIRONMENT: string;
  /** Release name of crash reports; may be empty. */
  readonly QUORVANE_SENTRY_RELEASE: string;
  /** Share of page loads and navigations traced, as a decimal text; empty or unreadable means 0.1. */
  readonly QUORVANE_SENTRY_TRACES_SAMPLE_RATE: string;
}
