/**
 * Starts a stand-in backend from the command line, with the admin endpoints on:
 *
 *   npm start -w @quorvane/local-backend -- --port 47831
 *
 * Options: --port N (0 = any free port), --cors-origin ORIGIN (repeatable; adds to app://localhost),
 * --access-token-ttl SECONDS, --no-email-verification, --release-manifest FILE, --release-dir DIR,
 * --tls-cert FILE --tls-key FILE [--https-port N], --state-file FILE (keep the state there between
 * runs), --quiet.
 */
import { readFileSync } from 'node:fs';
import { parseArgs } from 'node:util';
import { SHELL_PAGE_ORIGIN, startLocalBackend, type LocalBackendOptions } from './index.js';

function usage(message: string): never {
  console.error(`local-backend: ${message}`);
  process.exit(2);
}

function whole(name: string, text: string | undefined, fallback: number): number {
  if (text === undefined) return fallback;
  if (!/^\d+$/.test(text)) usage(`--${name} must be a whole number`);
  return Number(text);
}

const { values } = parseArgs({
  options: {
    port: { type: 'string' },
    'cors-origin': { type: 'string', multiple: true },
    'access-token-ttl': { type: 'string' },
    'no-email-verification': { type: 'boolean' },
    'release-manifest': { type: 'string' },
    'release-dir': { type: 'string' },
    'tls-cert': { type: 'string' },
    'tls-key': { type: 'string' },
    'https-port': { type: 'string' },
    'state-file': { type: 'string' },
    quiet: { type: 'boolean' },
  },
});

const options: LocalBackendOptions = {
  port: whole('port', values.port, 0),
  admin: true,
  corsOrigins: [SHELL_PAGE_ORIGIN, ...(values['cors-origin'] ?? [])],
  requireEmailVerification: !values['no-email-verification'],
  ...(values.quiet ? {} : { log: (line: string) => console.log(line) }),
};
if (values['access-token-ttl'] !== undefined) {
  options.accessTokenTtlMs = whole('access-token-ttl', values['access-token-ttl'], 0) * 1000;
}
if (values['release-manifest']) {
  options.releaseManifest = JSON.parse(readFileSync(values['release-manifest'], 'utf8')) as unknown;
}
if (values['state-file']) options.stateFile = values['state-file'];
if (values['release-dir']) options.releaseDir = values['release-dir'];
if (values['tls-cert'] || values['tls-key']) {
  if (!values['tls-cert'] || !values['tls-key']) usage('--tls-cert and --tls-key go together');
  options.https = {
    cert: readFileSync(values['tls-cert']),
    key: readFileSync(values['tls-key']),
    port: whole('https-port', values['https-port'], 0),
  };
}

try {
  const backend = await startLocalBackend(options);
  console.log(`local-backend listening on ${backend.url}`);
  // The e-mails it would have sent (verification, password reset) are listed on its page.
  console.log(`local-backend: "sent" e-mails and their links are on ${backend.url}/`);
  // Clients are handed the providers' real addresses, which cannot finish against a stand-in.
  console.log(
    `local-backend: to connect a tool or sign in with Google or Microsoft, leave the provider's page the program ` +
      `opens, and finish on ${backend.url}/ instead: click the request under "Waiting for a click", then "Allow"`,
  );
  if (backend.httpsUrl) console.log(`local-backend listening on ${backend.httpsUrl}`);
  const stop = () => void backend.close().then(() => process.exit(0));
  process.once('SIGINT', stop);
  process.once('SIGTERM', stop);
} catch (error) {
  usage((error as Error).message);
}
