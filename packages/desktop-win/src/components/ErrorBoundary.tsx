import { Component, type ErrorInfo, type ReactNode } from 'react';
import { captureCrashReport } from '../lib/crashReporting';
import { windowSurface } from './windowSurface';

const SUPPORT_EMAIL = 'support@quorvane.com';

interface ErrorBoundaryProps {
  children: ReactNode;
}

interface ErrorBoundaryState {
  error: Error | null;
}

/** A mail to support that carries the error's message, for the user's own mail program. */
function supportMailto(error: Error | null): string {
  const subject = 'Quorvane desktop crash';
  const body = `I hit an error in Quorvane desktop.\n\nDetails:\n${error?.message || 'unknown'}`;
  return `mailto:${SUPPORT_EMAIL}?subject=${encodeURIComponent(subject)}&body=${encodeURIComponent(body)}`;
}

/** Replaces the whole page with a recovery screen when anything below it fails to render. */
export class ErrorBoundary extends Component<ErrorBoundaryProps, ErrorBoundaryState> {
  override state: ErrorBoundaryState = { error: null };

  static getDerivedStateFromError(error: unknown): ErrorBoundaryState {
    return { error: error instanceof Error ? error : new Error(String(error)) };
  }

  override componentDidCatch(error: unknown, info: ErrorInfo): void {
    console.error('[ErrorBoundary] Caught error:', error, info);
    captureCrashReport(error, { componentStack: info.componentStack });
  }

  private readonly tryAgain = () => this.setState({ error: null });

  override render() {
    const { error } = this.state;
    if (!error) return this.props.children;
    return (
      // The signed-in layout's rounded panel, marked as the window's surface as every screen's is.
      <div id="app-window" className="relative overflow-hidden">
        <div
          {...windowSurface}
          className="custom-scrollbar absolute inset-1 flex items-center justify-center overflow-y-auto rounded-3xl bg-surface-dark p-8 text-white"
        >
          <div role="alert" className="qv-panel-elevated w-full max-w-md rounded-2xl p-8 text-center">
            <h1 className="m-0 text-2xl font-bold">Quorvane ran into an error</h1>
            <p className="mt-3 mb-6 text-sm text-indigo-200">
              Something unexpected happened and Quorvane needs to recover. Your account is safe.
            </p>
            <div className="flex flex-col gap-2">
              <button
                type="button"
                className="qv-btn-primary w-full rounded-xl px-4 py-2.5 text-sm"
                onClick={this.tryAgain}
              >
                Try again
              </button>
              <button
                type="button"
                className="qv-btn-secondary w-full rounded-xl px-4 py-2.5 text-sm font-medium"
                onClick={() => window.location.reload()}
              >
                Reload Quorvane
              </button>
              <a
                href={supportMailto(error)}
                target="_blank"
                rel="noopener noreferrer"
                className="w-full py-1 text-xs text-indigo-300 underline transition-colors hover:text-indigo-100"
              >
                Contact support
              </a>
            </div>
          </div>
        </div>
      </div>
    );
  }
}
