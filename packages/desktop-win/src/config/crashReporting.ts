/**
 * Crash-reporting settings, fixed when the client is built. Reporting is off unless a reporting
 * endpoint (QUORVANE_SENTRY_DSN) is given; a build that gives one must also admit the endpoint's
 * origin in the page's connect-src (the native build's QUORVANE_CRASH_REPORT_ORIGIN).
 */

export interface CrashReportingSettings {
  dsn: string;
  environment: string;
  release?: string;
  tracesSampleRate: number;
}

const DEFAULT_TRACES_SAMPLE_RATE = 0.1;

/** The settings of this build, or null when reporting is off. */
export function readCrashReportingSettings(): CrashReportingSettings | null {
  const dsn = text(import.meta.env.QUORVANE_SENTRY_DSN);
  if (!dsn) return null;
  const release = text(import.meta.env.QUORVANE_SENTRY_RELEASE);
  return {
    dsn,
    environment: text(import.meta.env.QUORVANE_SENTRY_ENVIRONMENT) || text(import.meta.env.MODE) || 'production',
    ...(release && { release }),
    tracesSampleRate: parseSampleRate(import.meta.env.QUORVANE_SENTRY_TRACES_SAMPLE_RATE),
  };
}

/** The configured rate as a decimal number; 0.1 when it is absent or is not a finite number. */
export function parseSampleRate(configured: unknown): number {
  const rate = typeof configured === 'string' && configured.trim() !== '' ? Number(configured) : NaN;
  return Number.isFinite(rate) ? rate : DEFAULT_TRACES_SAMPLE_RATE;
}

function text(value: unknown): string {
  return typeof value === 'string' ? value.trim() : '';
}
