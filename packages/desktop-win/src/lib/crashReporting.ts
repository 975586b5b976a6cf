/**
 * Crash reporting through the Sentry SDK. Off unless this build names a reporting endpoint; then
 * the SDK is loaded on demand at start-up, reports the page's uncaught errors by itself, and takes
 * the reports below. Every report is scrubbed of secrets before it leaves the machine, and no
 * function here ever throws into its caller.
 */
import { CLIENT_SURFACE } from '../config/api';
import { readCrashReportingSettings, type CrashReportingSettings } from '../config/crashReporting';
import { scrubSecrets } from './scrubSecrets';

type Sdk = typeof import('./sentry');

/** Tag on every report: which client sent it. */

/** Settles to the started SDK, or to null when starting it failed; unset while reporting is off. */
let started: Promise<Sdk | null> | undefined;

/** Starts reporting when this build configured it; call once before the first render. */
export function initCrashReporting(): Promise<void> {
  const settings = readCrashReportingSettings();
  if (!settings || started) return Promise.resolve();
  started = import('./sentry').then(
    (sdk) => {
      sdk.init(sdkOptions(sdk, settings));
      return sdk;
    },
    (error: unknown) => {
      console.warn('[CrashReporting] Could not start crash reporting:', error);
      return null;
    },
  );
  return started.then(() => undefined);
}

/** Reports an error object as an exception and any other value as an error-level message. */
export function captureCrashReport(error: unknown, context?: Record<string, unknown>): void {
  whenStarted((sdk) => {
    if (error instanceof Error) sdk.captureException(error, { extra: context });
    else sdk.captureMessage(textOf(error), { level: 'error', extra: context });
  });
}

interface ContractMismatchReport {
  /** The endpoint path of the answer. */
  path: string;
  issues: Array<{ path: string; message: string; code: string }>;
  /** The payload's top-level member names, or null when it is not an object. */
  receivedKeys: string[] | null;
}

/** A warning that a backend answer no longer matches its contract. */
export function reportContractMismatch({ path, issues, receivedKeys }: ContractMismatchReport): void {
  whenStarted((sdk) =>
    sdk.withScope((scope) => {
      scope.setTag('contract_mismatch', 'true');
      scope.setTag('endpoint', path);
      scope.setLevel('warning');
      scope.setExtras({ issues, receivedKeys });
      sdk.captureMessage(`API contract mismatch: ${path}`);
    }),
  );
}

function sdkOptions(sdk: Sdk, settings: CrashReportingSettings): Parameters<Sdk['init']>[0] {
  return {
    dsn: settings.dsn,
    environment: settings.environment,
    release: settings.release,
    tracesSampleRate: settings.tracesSampleRate,
    integrations: [sdk.browserTracingIntegration()],
    // No personal data: no user details, cookies, headers, bodies or query strings are collected.
    dataCollection: {
      userInfo: false,
      cookies: false,
      httpHeaders: false,
      httpBodies: [],
      urlQueryParams: false,
      stackFrameVariables: false,
    },
    initialScope: { tags: { surface: CLIENT_SURFACE } },
    beforeSend: (event) => scrubSecrets(event),
    beforeBreadcrumb: (breadcrumb) => scrubSecrets(breadcrumb),
    beforeSendSpan: (span) => scrubSecrets(span),
  };
}

function whenStarted(send: (sdk: Sdk) => void): void {
  void started?.then((sdk) => {
    if (!sdk) return;
    try {
      send(sdk);
    } catch (error) {
      console.warn('[CrashReporting] Could not send a report:', error);
    }
  });
}

function textOf(value: unknown): string {
  try {
    return String(value);
  } catch {
    return Object.prototype.toString.call(value);
  }
}
