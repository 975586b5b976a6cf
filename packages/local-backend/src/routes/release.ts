/** The updater's release feed. Until a signed release is published there is no manifest: 404. */
import { RELEASE_MANIFEST_PATH } from '../contracts.js';
import type { Handler } from '../http/context.js';
import { notFound } from '../http/errors.js';
import { ok } from '../http/reply.js';
import type { RouteDef } from '../http/router.js';

const manifest: Handler = (ctx) => {
  const published = ctx.app.state.releaseManifest;
  if (published === null || published === undefined) throw notFound('No release is published', 'NO_RELEASE');
  return ok(published);
};

export const releaseRoutes: RouteDef<Handler>[] = [
  { method: 'GET', path: RELEASE_MANIFEST_PATH, handler: manifest },
];
