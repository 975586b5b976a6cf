/**
 * The integration event stream's lifetime: started with the backend base URL when a user is signed
 * in, stopped when the session ends. At most one stream exists; starting again for the same base
 * URL keeps it.
 */

let activeBaseUrl: string | null = null;

export function startIntegrationEventStream(apiBaseUrl: string): void {
  if (activeBaseUrl === apiBaseUrl) return;
  stopIntegrationEventStream();
  activeBaseUrl = apiBaseUrl;
}

export function stopIntegrationEventStream(): void {
  activeBaseUrl = null;
}

/** The base URL of the running stream, or null when none runs. */
export function activeIntegrationEventStream(): string | null {
  return activeBaseUrl;
}
