/** Where the suite finds the built client and leaves its screenshots; all relative to the checkout. */
import { fileURLToPath } from 'node:url';

export const REPO_ROOT = fileURLToPath(new URL('../../../../../', import.meta.url));

/** The client built for the stand-in backend (`scripts/build.sh --e2e`). */
export const DIST_DIR = process.env.QUORVANE_E2E_DIST ?? `${REPO_ROOT}build/e2e/dist`;

export const ARTIFACTS_DIR = `${REPO_ROOT}build/e2e-artifacts`;

/** The e2e build reads its API base at build time: http://127.0.0.1:47831. */
export const E2E_BACKEND_PORT = 47831;
