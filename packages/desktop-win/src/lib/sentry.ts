/**
 * The parts of the crash-reporting SDK this client uses. Imported only on demand, and only when
 * reporting is configured, so the SDK stays out of the entry script; importing the package itself
 * dynamically would pull in all of it.
 */
export { browserTracingIntegration, captureException, captureMessage, init, withScope } from '@sentry/react';
