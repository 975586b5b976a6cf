// The updater in the real program, against releases signed by Debian's minisign: a throwaway key
// pair is made here, and two test builds of the program carry its public key, one reporting 1.0.3
// (installed in a folder of its own, as a user would have it) and one 1.0.4 (the release).
// scripts/release.sh signs the release and writes its manifest; a second stand-in serves the
// release folder, the stand-in on the program's backend port serves the manifest as the feed.
// The test build fetches the feed over plain http on 127.0.0.1; the release build's refusal of
// plain http is a unit test (updater_test).
//   scripts/with-display.sh node packages/desktop-win/e2e/native/run.mjs updater.test.mjs

import assert from 'node:assert/strict';
import { createHash } from 'node:crypto';
import { execFileSync } from 'node:child_process';
import {
  chmodSync,
  copyFileSync,
  mkdirSync,
  mkdtempSync,
  readFileSync,
  rmSync,
  statSync,
  writeFileSync,
} from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { after, before, test } from 'node:test';

import { adminClient } from './backend.mjs';
import { REPO_ROOT } from './paths.mjs';
import { ProgramSession, waitFor } from './webdriver.mjs';

const WEB_DIST = process.env.QV_WEB_DIST ?? `${REPO_ROOT}build/e2e/dist`;
const BUILD_DIR = `${REPO_ROOT}build/e2e/updater-native`;

let work; // keys, programs and the release folder: outside the repository
let installed; // the program file the user runs, replaced by an update
let releaseHost; // the second stand-in, serving the release folder
let session;

const sha256 = (path) => createHash('sha256').update(readFileSync(path)).digest('hex');

/** A test build of the program that trusts `publicKey` (Base64 of its file) and reports `version`. */
function buildProgram(publicKey, version, output) {
  execFileSync(
    'cmake',
    [
      '-S',
      REPO_ROOT,
      '-B',
      BUILD_DIR,
      '-G',
      'Ninja',
      '-DQUORVANE_BACKEND_ORIGIN=http://127.0.0.1:47831',
      '-DQUORVANE_AUTOMATION=ON',
      `-DQUORVANE_WEB_DIST=${WEB_DIST}`,
      `-DQUORVANE_BIN_DIR=${BUILD_DIR}/bin`,
      `-DQUORVANE_UPDATER_PUBLIC_KEY=${publicKey}`,
      `-DQUORVANE_VERSION_OVERRIDE=${version}`,
    ],
    { stdio: 'ignore' },
  );
  execFileSync('cmake', ['--build', BUILD_DIR, '--target', 'quorvane'], {
    stdio: ['ignore', 'ignore', 'inherit'],
    env: { ...process.env, CMAKE_BUILD_PARALLEL_LEVEL: process.env.CMAKE_BUILD_PARALLEL_LEVEL ?? '4' },
  });
  copyFileSync(`${BUILD_DIR}/bin/quorvane`, output);
}

/** Signs `program` as release `version` with `secretKey` into a fresh release folder; its manifest. */
function release(program, version, secretKey, publicKey) {
  const out = mkdtempSync(join(work, 'release-'));
  execFileSync(
    `${REPO_ROOT}scripts/release.sh`,
    [
      '--secret-key',
      secretKey,
      '--public-key',
      publicKey,
      '--out',
      out,
      '--program',
      program,
      '--version',
      version,
      '--notes',
      'Test release',
      '--url-base',
      `${releaseHost.url}/desktop/releases`,
    ],
    { stdio: ['ignore', 'ignore', 'inherit'] },
  );
  return { out, manifest: JSON.parse(readFileSync(join(out, 'latest.json'), 'utf8')) };
}

async function publish(manifest) {
  await (await adminClient()).setRelease(manifest);
}

/** Calls the shell from the page; answers { value } or { error }. */
function invoke(cmd, args = {}) {
  return session.executeAsync(
    `const done = arguments[arguments.length - 1];
     window.__QUORVANE__.invoke(arguments[0], arguments[1]).then((value) => done({ value }), (error) => done({ error }));`,
    [cmd, args],
  );
}

async function startProgram() {
  session = await ProgramSession.start(installed, { env: { QUORVANE_LOG: 'debug' } });
  await waitFor(() => session.execute("return document.getElementById('root')?.childElementCount > 0"), {
    what: 'the web client',
  });
}

let keys;
let newProgram;

before(async () => {
  work = mkdtempSync(join(tmpdir(), 'qv-e2e-updater-'));
  keys = { trusted: join(work, 'trusted'), other: join(work, 'other') };
  for (const dir of Object.values(keys)) {
    mkdirSync(dir);
    execFileSync('minisign', ['-G', '-W', '-p', join(dir, 'key.pub'), '-s', join(dir, 'key.sec')], { stdio: 'ignore' });
  }
  const publicKey = readFileSync(join(keys.trusted, 'key.pub')).toString('base64');
  newProgram = join(work, 'quorvane-1.0.4');
  buildProgram(publicKey, '1.0.4', newProgram);
  mkdirSync(join(work, 'installed'));
  installed = join(work, 'installed', 'quorvane');
  buildProgram(publicKey, '1.0.3', installed);
  chmodSync(installed, 0o755);

  const { tsImport } = await import('tsx/esm/api');
  const { startLocalBackend } = await tsImport('@quorvane/local-backend', import.meta.url);
  // Its test controls hold a release download half way (a killed installation).
  releaseHost = await startLocalBackend({ port: 0, releaseDir: join(work, 'served'), admin: true });
  await startProgram();
});

after(async () => {
  await session?.stop();
  await releaseHost?.close();
  if (work) rmSync(work, { recursive: true, force: true, maxRetries: 20, retryDelay: 50 });
});

/** Makes `folder` the one the release host serves. */
function serve(folder) {
  rmSync(join(work, 'served'), { recursive: true, force: true });
  execFileSync('cp', ['-r', folder, join(work, 'served')]);
}

test('refused releases leave the program file as it was, each with its reason', async () => {
  const before = sha256(installed);
  const good = release(newProgram, '1.0.4', join(keys.trusted, 'key.sec'), join(keys.trusted, 'key.pub'));
  const foreign = release(newProgram, '1.0.4', join(keys.other, 'key.sec'), join(keys.other, 'key.pub'));
  const file = 'quorvane-1.0.4';

  const cases = [
    {
      name: 'a tampered file',
      prepare: () => {
        serve(good.out);
        const bytes = readFileSync(join(work, 'served', file));
        bytes[bytes.length >> 1] ^= 0x40;
        writeFileSync(join(work, 'served', file), bytes);
        return good.manifest;
      },
      error: /^The release's signature does not match the downloaded file; the update was not installed$/,
    },
    {
      name: 'a signature by another key',
      prepare: () => (serve(foreign.out), foreign.manifest),
      error:
        /^The release is signed by another key \([0-9A-F]{16}\) than the program trusts \([0-9A-F]{16}\); the update was not installed$/,
    },
    {
      name: 'an edited trusted comment',
      prepare: () => {
        serve(good.out);
        const entry = good.manifest.platforms['linux-x86_64'];
        const signature = Buffer.from(entry.signature, 'base64')
          .toString('utf8')
          .replace('trusted comment: quorvane 1.0.4', 'trusted comment: quorvane 9.9.9');
        return {
          ...good.manifest,
          platforms: { 'linux-x86_64': { ...entry, signature: Buffer.from(signature).toString('base64') } },
        };
      },
      error: /^The release's trusted comment does not match its signature; the update was not installed$/,
    },
    {
      name: 'a signature file of the wrong shape',
      prepare: () => {
        serve(good.out);
        const entry = good.manifest.platforms['linux-x86_64'];
        return {
          ...good.manifest,
          platforms: {
            'linux-x86_64': { ...entry, signature: Buffer.from('untrusted comment: x\n').toString('base64') },
          },
        };
      },
      error: /^The release's signature is not a minisign signature file; the update was not installed$/,
    },
    {
      name: 'a signed older release offered under a newer version',
      prepare: () => (serve(good.out), { ...good.manifest, version: '1.0.9' }),
      error:
        /^The release's signature vouches for "quorvane 1\.0\.4 linux-x86_64", not for "quorvane 1\.0\.9 linux-x86_64"; the update was not installed$/,
    },
    {
      name: 'a missing release file',
      prepare: () => (rmSync(join(work, 'served'), { recursive: true, force: true }), good.manifest),
      error: /^The update could not be fetched: the server answered HTTP 404$/,
    },
  ];
  for (const { name, prepare, error } of cases) {
    await publish(prepare());
    const offered = await invoke('plugin:updater|check');
    assert.match(String(offered.value?.version), /^1\.0\.[49]$/, `${name}: ${JSON.stringify(offered)}`);
    const outcome = await invoke('plugin:updater|download_and_install', { rid: offered.value.rid });
    assert.match(String(outcome.error), error, name);
    assert.equal(sha256(installed), before, name);
  }

  // An equal or older release is not offered; a feed that is not a manifest is a clear failure.
  for (const version of ['1.0.3', '1.0.2']) {
    await publish({ ...good.manifest, version });
    assert.deepEqual(await invoke('plugin:updater|check'), { value: null }, version);
  }
  await publish(['not', 'a', 'manifest']);
  assert.deepEqual(await invoke('plugin:updater|check'), { error: 'The release manifest is not a JSON object' });
  assert.equal(sha256(installed), before);
  assert.deepEqual(readdirNames(join(work, 'installed')), ['quorvane']);
});

test('an installation killed half way leaves nothing once the program starts again', async () => {
  const good = release(newProgram, '1.0.4', join(keys.trusted, 'key.sec'), join(keys.trusted, 'key.pub'));
  serve(good.out);
  await publish(good.manifest);
  const { AdminClient } = await (await import('tsx/esm/api')).tsImport('@quorvane/local-backend', import.meta.url);
  const host = new AdminClient(releaseHost.url);
  await host.addFault({ method: 'GET', path: '/desktop/releases/quorvane-1.0.4', hold: true });
  const before = sha256(installed);
  const offered = await invoke('plugin:updater|check');
  await session.execute(
    "window.__QUORVANE__.invoke('plugin:updater|download_and_install', { rid: arguments[0] }); return true;",
    [offered.value.rid],
  );
  // The release is staged beside the program file while it downloads; the process dies there.
  await waitFor(() => readdirNames(join(work, 'installed')).some((name) => name.startsWith('.quorvane.update-')), {
    what: 'the staged release',
  });
  process.kill(session.pid, 'SIGKILL');
  await waitFor(() => session.exitCode() !== null, { what: 'the killed program to end' });
  await host.clearFaults();
  await session.stop();
  await startProgram();
  assert.deepEqual(readdirNames(join(work, 'installed')), ['quorvane']);
  assert.equal(sha256(installed), before);
});

test('a newer signed release installs, and the restarted program is the new version', async () => {
  const good = release(newProgram, '1.0.4', join(keys.trusted, 'key.sec'), join(keys.trusted, 'key.pub'));
  serve(good.out);
  await publish(good.manifest);
  const mode = statSync(installed).mode & 0o7777;

  // The page listens to the download's progress as the update prompt would.
  await session.executeAsync(
    `const done = arguments[arguments.length - 1];
     window.__updaterEvents = [];
     const shell = window.__QUORVANE__;
     const handler = shell.transformCallback((event) => window.__updaterEvents.push(event.payload));
     shell.invoke('plugin:event|listen', { event: 'updater://download', target: { kind: 'Any' }, handler })
       .then(() => done(), (error) => done(String(error)));`,
  );
  const offered = await invoke('plugin:updater|check');
  assert.equal(offered.value.version, '1.0.4');
  assert.equal(offered.value.currentVersion, '1.0.3');
  assert.equal(offered.value.body, 'Test release');
  assert.deepEqual(await invoke('plugin:updater|download_and_install', { rid: offered.value.rid }), { value: null });
  assert.equal(sha256(installed), sha256(newProgram));
  assert.equal(statSync(installed).mode & 0o7777, mode);
  assert.deepEqual(readdirNames(join(work, 'installed')), ['quorvane']);

  const events = await waitFor(() => session.execute('return window.__updaterEvents'), { what: 'download events' });
  const kinds = events.map((event) => event.event);
  assert.equal(kinds[0], 'Started');
  assert.equal(kinds.at(-1), 'Finished');
  assert.equal(events[0].data.contentLength, statSync(newProgram).size);
  const received = events
    .filter((event) => event.event === 'Progress')
    .reduce((sum, event) => sum + event.data.chunkLength, 0);
  assert.equal(received, statSync(newProgram).size);

  // The restart runs the new file in the same process.
  const pageLoads = () => session.stderr().split('[runtime] load-finished app://localhost/index.html').length - 1;
  const pid = session.pid;
  await session
    .executeAsync(
      `const done = arguments[arguments.length - 1];
     window.__QUORVANE__.invoke('plugin:process|restart').then(() => done(), () => done());
     setTimeout(done, 2000);`,
    )
    .catch(() => undefined);
  await waitFor(() => pageLoads() === 2, { what: 'the restarted program to load its page' });
  assert.equal(session.exitCode(), null);
  assert.equal(session.pid, pid);
  assert.equal(readFileSync(`/proc/${pid}/exe`).equals(readFileSync(newProgram)), true);

  // Driven again, the program reports its version as 1.0.4: a 1.0.4 feed offers nothing, a newer
  // one names 1.0.4 as the running version.
  await session.stop();
  await startProgram();
  assert.deepEqual(await invoke('plugin:updater|check'), { value: null });
  await publish({ ...good.manifest, version: '1.0.5' });
  assert.equal((await invoke('plugin:updater|check')).value.currentVersion, '1.0.4');
});

function readdirNames(folder) {
  return execFileSync('ls', ['-A', folder], { encoding: 'utf8' }).split('\n').filter(Boolean);
}
