// The stand-in backend on the port the e2e build calls. It is TypeScript, loaded through tsx.

import { readFileSync } from 'node:fs';
import { setTimeout as sleep } from 'node:timers/promises';
import { tsImport } from 'tsx/esm/api';

import { BACKEND_HTTPS_PORT, BACKEND_PORT, BACKEND_URL, TEST_TLS_CERTIFICATE, TEST_TLS_KEY } from './paths.mjs';

let standIn;
function localBackend() {
  standIn ??= tsImport('@quorvane/local-backend', import.meta.url);
  return standIn;
}

/**
 * Starts a fresh backend with its test controls on; `releaseDir` is the folder whose latest.json
 * it serves as the update feed. Another run holding the port (say a second
 * checkout's suite) is waited for a bounded time rather than failed at once.
 */
export async function startBackend({ log, releaseDir, portWaitMs = 30000 } = {}) {
  const { startLocalBackend } = await localBackend();
  const deadline = Date.now() + portWaitMs;
  for (;;) {
    try {
      return await startLocalBackend({
        port: BACKEND_PORT,
        admin: true,
        log,
        // A test may publish a feed there (latest.json, served as written).
        releaseDir,
        // Its pages over HTTPS on the backend's host: the OAuth window's allowed test pages.
        https: { port: BACKEND_HTTPS_PORT, key: readFileSync(TEST_TLS_KEY), cert: readFileSync(TEST_TLS_CERTIFICATE) },
      });
    } catch (error) {
      if (error.code !== 'EADDRINUSE' || Date.now() > deadline) throw error;
      await sleep(250);
    }
  }
}

/** The backend's test controls (e-mails, request journal, seeded users, faults). */
export async function adminClient() {
  const { AdminClient } = await localBackend();
  return new AdminClient(BACKEND_URL);
}

/**
 * Seeds a user whose Asana is connected with one saved destination, "Marketing Launch" (1201);
 * resolves with the seeded user.
 */
export async function seedAsanaUser(admin, { email, password }) {
  const user = await admin.seedUser({ email, password });
  await admin.seedIntegration({
    email,
    type: 'ASANA',
    connected: true,
    savedResources: [{ externalResourceId: '1201', name: 'Marketing Launch' }],
  });
  return user;
}
