// Where the native end-to-end suite finds the program and leaves its screenshots, relative to the checkout.

import { fileURLToPath } from 'node:url';

export const REPO_ROOT = fileURLToPath(new URL('../../../../', import.meta.url));

/** The automation build for the stand-in backend (scripts/build.sh --e2e), unless QV_PROGRAM names another. */
export const PROGRAM = process.env.QV_PROGRAM ?? `${REPO_ROOT}build/e2e/bin/quorvane`;

export const ARTIFACTS_DIR = `${REPO_ROOT}build/e2e-artifacts`;

/** The e2e build calls its backend here (a build-time setting of both the client and the program). */
export const BACKEND_PORT = 47831;
export const BACKEND_URL = `http://127.0.0.1:${BACKEND_PORT}`;

/** The stand-in's HTTPS listener: the backend's host, so an allowed OAuth host of the e2e build. */
export const BACKEND_HTTPS_PORT = 47832;
export const BACKEND_HTTPS_URL = `https://127.0.0.1:${BACKEND_HTTPS_PORT}`;

/** The test-only certificate (and key) for 127.0.0.1 that only the e2e build trusts. */
export const TEST_TLS_CERTIFICATE = `${REPO_ROOT}packages/local-backend/test-tls/certificate.pem`;
export const TEST_TLS_KEY = `${REPO_ROOT}packages/local-backend/test-tls/key.pem`;

/** The program's application id: its folder inside the data folder. */
export const APP_ID = 'com.quorvane.app';
