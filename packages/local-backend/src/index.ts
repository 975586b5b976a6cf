/**
 * A stand-in for the Quorvane backend on 127.0.0.1: every endpoint the desktop client calls,
 * validated with the shared contracts, with state in memory (and, if asked, in a file between runs).
 */
import { createServer as createHttpServer, type Server } from 'node:http';
import { createServer as createHttpsServer } from 'node:https';
import type { AddressInfo } from 'node:net';
import type { App } from './app.js';
import { IntegrationEvents } from './events.js';
import { Faults } from './faults.js';
import { Journal } from './journal.js';
import { resolveOptions, type LocalBackendOptions } from './options.js';
import { createRequestHandler } from './server.js';
import { loadState, saveState } from './state/file.js';
import { createState, type State } from './state/index.js';

export type { LocalBackendOptions } from './options.js';
export { SHELL_PAGE_ORIGIN } from './options.js';
export type { State } from './state/index.js';
export type { FaultRule } from './faults.js';
export { localProviderPage } from './routes/oauthShared.js';
export { transcribe } from './transcription.js';
export { AdminClient } from './adminClient.js';
export { completeAuthorisation, type AuthorisationOutcome } from './authorisationClient.js';

export interface LocalBackend {
  /** `http://127.0.0.1:<port>` */
  url: string;
  port: number;
  /** The TLS listener's address, when `https` was given. */
  httpsUrl?: string;
  httpsPort?: number;
  /** The live state (a reset through the admin endpoint replaces it). */
  readonly state: State;
  /** Stops listening and ends every open connection, event streams included. */
  close(): Promise<void>;
}

/**
 * How long an idle kept-alive connection stays open: longer than Node's 5 s, because a client in
 * the same process (the tests) can hold the event loop for seconds on a loaded machine. Its next
 * request then went out on the pooled connection just as the overdue idle close ran, and was reset.
 */
const IDLE_CONNECTION_MS = 30_000;

function listen(server: Server, port: number): Promise<number> {
  server.keepAliveTimeout = IDLE_CONNECTION_MS;
  return new Promise((resolve, reject) => {
    server.once('error', reject);
    server.listen(port, '127.0.0.1', () => {
      server.off('error', reject);
      resolve((server.address() as AddressInfo).port);
    });
  });
}

function shut(server: Server): Promise<void> {
  return new Promise((resolve) => {
    server.close(() => resolve());
    server.closeAllConnections();
  });
}

export async function startLocalBackend(options: LocalBackendOptions = {}): Promise<LocalBackend> {
  const resolved = resolveOptions(options);
  const clock = resolved.clock;
  const events = new IntegrationEvents(
    { keepAliveMs: resolved.streamKeepAliveMs, lifetimeMs: resolved.streamLifetimeMs },
    clock,
  );
  const fresh = () => createState(resolved, (change) => events.publish(change));
  const stateFile = resolved.stateFile;
  const app: App = {
    options: resolved,
    state: stateFile ? loadState(stateFile, fresh, (line) => console.error(line)) : fresh(),
    events,
    faults: new Faults(),
    journal: new Journal(),
    now: clock,
    nowIso: () => new Date(clock()).toISOString(),
    ...(stateFile ? { persist: () => saveState(stateFile, app.state) } : {}),
  };
  const handler = createRequestHandler(app);
  const servers: Server[] = [];
  try {
    const plain = createHttpServer(handler);
    servers.push(plain);
    const port = await listen(plain, resolved.port);
    const backend: LocalBackend = {
      url: `http://127.0.0.1:${port}`,
      port,
      get state() {
        return app.state;
      },
      async close() {
        await Promise.all(servers.map(shut));
      },
    };
    if (resolved.https) {
      const secure = createHttpsServer({ key: resolved.https.key, cert: resolved.https.cert }, handler);
      servers.push(secure);
      backend.httpsPort = await listen(secure, resolved.https.port ?? 0);
      backend.httpsUrl = `https://127.0.0.1:${backend.httpsPort}`;
    }
    return backend;
  } catch (error) {
    await Promise.all(servers.filter((server) => server.listening).map(shut));
    throw error;
  }
}
