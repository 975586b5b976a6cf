/**
 * The updater's release feed. Until a signed release is published there is no manifest: 404. A
 * release folder (see `releaseDir`) also serves the release files the manifest names.
 */
import { readFile } from 'node:fs/promises';
import { join } from 'node:path';
import { RELEASE_MANIFEST_PATH } from '../contracts.js';
import type { Handler } from '../http/context.js';
import { notFound } from '../http/errors.js';
import { ok } from '../http/reply.js';
import type { RouteDef } from '../http/router.js';

export const RELEASE_FILES_PATH = '/desktop/releases';

/** A plain file name: no folders, nothing hidden. */
const FILE_NAME = /^[A-Za-z0-9_][A-Za-z0-9._-]{0,127}$/;

async function readRelease(dir: string | undefined, name: string): Promise<Buffer | null> {
  if (dir === undefined || !FILE_NAME.test(name)) return null;
  try {
    return await readFile(join(dir, name));
  } catch {
    return null;
  }
}

const manifest: Handler = async (ctx) => {
  const published = ctx.app.state.releaseManifest;
  if (published !== null && published !== undefined) return ok(published);
  const file = await readRelease(ctx.app.options.releaseDir, 'latest.json');
  if (file === null) throw notFound('No release is published', 'NO_RELEASE');
  // As written: the updater, not the stand-in, judges a broken manifest.
  return { status: 200, bytes: file, contentType: 'application/json' };
};

const releaseFile: Handler = async (ctx) => {
  const name = ctx.params.name ?? '';
  const file = name === 'latest.json' ? null : await readRelease(ctx.app.options.releaseDir, name);
  if (file === null) throw notFound('No such release file', 'NO_RELEASE_FILE');
  return { status: 200, bytes: file, contentType: 'application/octet-stream' };
};

export const releaseRoutes: RouteDef<Handler>[] = [
  { method: 'GET', path: RELEASE_MANIFEST_PATH, handler: manifest },
  { method: 'GET', path: `${RELEASE_FILES_PATH}/:name`, handler: releaseFile },
];
