// The session store of the real program meeting what it finds on a user's disk and desktop: a
// session folder made by someone else, leftovers of killed saves, a link in place of the session
// file, a damaged key file, a locked or unanswering keyring.
//   scripts/with-display.sh node packages/desktop-win/e2e/native/run.mjs session-store.test.mjs

import assert from 'node:assert/strict';
import { execFileSync, spawn } from 'node:child_process';
import {
  existsSync,
  lstatSync,
  mkdirSync,
  mkdtempSync,
  readFileSync,
  rmSync,
  statSync,
  symlinkSync,
  writeFileSync,
} from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { after, test } from 'node:test';

import { APP_ID, PROGRAM } from './paths.mjs';
import { ProgramSession, waitFor } from './webdriver.mjs';

const KEYRING_PASSWORD = 'throwaway-test-password';
const LOCKED = 'the keyring holding the key is locked; unlock it and try again';

const cleanups = [];
after(async () => {
  for (const cleanup of cleanups.reverse()) await cleanup();
});

async function startProgram(options = {}) {
  const session = await ProgramSession.start(PROGRAM, options);
  cleanups.push(() => session.stop());
  await waitFor(() => session.execute("return document.getElementById('root')?.childElementCount > 0"), {
    what: 'the web client',
  });
  return session;
}

/** Calls the session commands from the page, all at once; each settles to `{ value }` or `{ error }`. */
function invokeAll(session, calls) {
  return session.executeAsync(
    `const [calls, done] = arguments;
     const started = performance.now();
     Promise.all(calls.map(([command, args]) => window.__QUORVANE__.invoke(command, args ?? {}).then(
       (value) => ({ value, ms: performance.now() - started }),
       (error) => ({ error: String(error?.message ?? error), ms: performance.now() - started }))))
       .then(done);`,
    [calls],
  );
}

async function invoke(session, command, args) {
  const [outcome] = await invokeAll(session, [[command, args]]);
  return outcome;
}

const modeOf = (path) => statSync(path).mode & 0o777;

test('the session folder is private whoever made it, and leftovers of killed saves are removed', async () => {
  const dataHome = mkdtempSync(join(tmpdir(), 'qv-e2e-data-'));
  cleanups.push(() => rmSync(dataHome, { recursive: true, force: true }));
  // As the web view leaves it when it comes first, with what a killed save leaves behind.
  const folder = join(dataHome, 'data', APP_ID);
  mkdirSync(folder, { recursive: true, mode: 0o755 });
  const leftover = join(folder, '.auth-token.bin.k1LLed');
  writeFileSync(leftover, 'half a session');

  const session = await startProgram({ dataHome });
  assert.equal(modeOf(folder), 0o700);
  assert.equal(existsSync(leftover), false, 'the leftover of a killed save is gone');
  assert.ok(existsSync(join(folder, 'webview')), 'the web view keeps its data inside the private folder');
  assert.equal((await invoke(session, 'save_auth_token', { token: 'pair' })).value, null);
  assert.equal(statSync(session.sessionFilePath).mode & 0o777, 0o600);
  assert.equal(modeOf(folder), 0o700);
  assert.equal(await session.close(), 0);

  // A fresh user: the program makes the folder itself, private from the start.
  const fresh = await startProgram();
  assert.equal(modeOf(join(fresh.env.XDG_DATA_HOME, APP_ID)), 0o700);
});

test('a link in place of the session file is refused at once, and the next save replaces it', async () => {
  const session = await startProgram();
  assert.equal((await invoke(session, 'save_auth_token', { token: 'first' })).value, null);
  rmSync(session.sessionFilePath);
  symlinkSync('/dev/zero', session.sessionFilePath);

  const loaded = await invoke(session, 'load_auth_token');
  assert.equal(loaded.error, 'Failed to read auth token: Too many levels of symbolic links (os error 40)');
  assert.ok(lstatSync(session.sessionFilePath).isSymbolicLink(), 'a load changes nothing');
  // A session far larger than any token pair is refused, and nothing is written.
  const huge = await invoke(session, 'save_auth_token', { token: 'x'.repeat(100 * 1024) });
  assert.equal(huge.error, 'Data too large');
  assert.ok(lstatSync(session.sessionFilePath).isSymbolicLink());

  assert.equal((await invoke(session, 'save_auth_token', { token: 'second' })).value, null);
  assert.ok(lstatSync(session.sessionFilePath).isFile());
  assert.deepEqual(await invoke(session, 'load_auth_token').then((outcome) => outcome.value), 'second');
});

test('a truncated key file is moved aside by the next save, which succeeds', async () => {
  const session = await startProgram();
  assert.match(session.stderr(), /\[session\] No Secret Service keyring is available/);
  assert.equal((await invoke(session, 'save_auth_token', { token: 'before' })).value, null);
  const keyFile = join(session.env.XDG_DATA_HOME, `${APP_ID}.key`);
  writeFileSync(keyFile, Buffer.alloc(5, 7));

  const damaged = 'key file com.quorvane.app.key is damaged (5 bytes, expected 32)';
  const loaded = await invoke(session, 'load_auth_token');
  assert.equal(loaded.error, `Failed to decrypt auth token: ${damaged}`);
  assert.ok(!loaded.error.includes(session.dataHome), 'no folder of the user in a text the page sees');

  // Twice: the first save replaces the key, the second finds the new one.
  for (const token of ['after', 'again']) {
    assert.deepEqual(await invoke(session, 'save_auth_token', { token }).then((outcome) => outcome.value), null);
    assert.equal((await invoke(session, 'load_auth_token')).value, token);
  }
  assert.equal(statSync(keyFile).size, 32);
  assert.equal(modeOf(keyFile), 0o600);
  assert.deepEqual(readFileSync(`${keyFile}.damaged-1`), Buffer.alloc(5, 7), 'the damaged key is kept');
  const notes = session
    .stderr()
    .split('\n')
    .filter((line) => line.includes('damaged-1'));
  assert.deepEqual(notes, [
    `[session] ${damaged}; it is kept as com.quorvane.app.key.damaged-1 and a new key takes its place`,
  ]);
});

/**
 * A private session bus whose Secret Service is a throwaway GNOME keyring, unlocked at first; what
 * the program asks it that could show the user a prompt is recorded.
 */
async function privateKeyring() {
  const home = mkdtempSync(join(tmpdir(), 'qv-e2e-keyring-'));
  const env = {
    ...process.env,
    HOME: home,
    XDG_DATA_HOME: join(home, 'data'),
    XDG_CONFIG_HOME: join(home, 'config'),
    XDG_CACHE_HOME: join(home, 'cache'),
    XDG_RUNTIME_DIR: join(home, 'runtime'),
  };
  mkdirSync(env.XDG_RUNTIME_DIR, { mode: 0o700 });
  const bus = spawn('dbus-daemon', ['--session', '--nofork', '--print-address=1'], {
    env,
    stdio: ['ignore', 'pipe', 'ignore'],
  });
  let address = '';
  bus.stdout.on('data', (chunk) => (address += chunk));
  await waitFor(() => address.includes('\n'), { what: 'the private session bus' });
  address = address.trim();
  env.DBUS_SESSION_BUS_ADDRESS = address;
  const keyring = spawn('gnome-keyring-daemon', ['--foreground', '--unlock', '--components=secrets'], {
    env,
    stdio: ['pipe', 'ignore', 'ignore'],
  });
  keyring.stdin.end(KEYRING_PASSWORD);
  const gdbus = (...args) => execFileSync('gdbus', ['call', '--session', ...args], { env, encoding: 'utf8' });
  await waitFor(
    () => {
      try {
        return gdbus(
          '--dest',
          'org.freedesktop.DBus',
          '--object-path',
          '/org/freedesktop/DBus',
          '--method',
          'org.freedesktop.DBus.NameHasOwner',
          'org.freedesktop.secrets',
        ).includes('true');
      } catch {
        return false;
      }
    },
    { what: 'the private Secret Service' },
  );

  const monitor = spawn(
    'dbus-monitor',
    [
      '--address',
      address,
      "type='method_call',interface='org.freedesktop.Secret.Prompt'",
      "type='method_call',interface='org.freedesktop.Secret.Service',member='Unlock'",
      // The test's own Lock call shows that the monitor sees what is asked.
      "type='method_call',interface='org.freedesktop.Secret.Service',member='Lock'",
    ],
    { stdio: ['ignore', 'pipe', 'ignore'] },
  );
  let monitored = '';
  monitor.stdout.on('data', (chunk) => (monitored += chunk));

  cleanups.push(() => {
    try {
      process.kill(keyring.pid, 'SIGCONT');
    } catch {
      // The keyring has ended already.
    }
    for (const child of [monitor, keyring, bus]) child.kill('SIGTERM');
    rmSync(home, { recursive: true, force: true });
  });
  return {
    address,
    pid: keyring.pid,
    lock: () =>
      gdbus(
        '--dest',
        'org.freedesktop.secrets',
        '--object-path',
        '/org/freedesktop/secrets',
        '--method',
        'org.freedesktop.Secret.Service.Lock',
        "['/org/freedesktop/secrets/collection/login']",
      ),
    requests: (member) => monitored.split('\n').filter((line) => new RegExp(`member=${member}\\b`).test(line)),
  };
}

test('a locked keyring answers every session command at once, with no unlock prompt', async () => {
  const keyring = await privateKeyring();
  const session = await startProgram({ env: { DBUS_SESSION_BUS_ADDRESS: keyring.address } });
  assert.doesNotMatch(session.stderr(), /No Secret Service keyring/, 'the key is kept in the Secret Service');
  assert.equal((await invoke(session, 'save_auth_token', { token: 'kept' })).value, null);
  assert.equal((await invoke(session, 'load_auth_token')).value, 'kept');
  keyring.lock();

  // More loads than there are worker threads, with a save and a clear behind them: the loads once
  // each waited for an unlock window, and the rest timed out behind them.
  const loads = Array.from({ length: 8 }, () => ['load_auth_token']);
  const outcomes = await invokeAll(session, [...loads, ['save_auth_token', { token: 'new' }], ['clear_auth_token']]);
  const clear = outcomes.pop();
  const save = outcomes.pop();
  for (const load of outcomes) assert.equal(load.error, `Failed to decrypt auth token: ${LOCKED}`);
  assert.equal(save.error, `Failed to encrypt auth token: ${LOCKED}`);
  assert.equal(clear.value, null);
  assert.equal(session.sessionFile(), null);
  assert.ok(
    Math.max(...[...outcomes, save, clear].map((outcome) => outcome.ms)) < 5000,
    JSON.stringify([...outcomes, save, clear]),
  );
  assert.equal(keyring.requests('Lock').length, 1, 'the monitor saw the lock');
  assert.deepEqual(keyring.requests('(Prompt|Unlock)'), []);
  assert.equal(await session.close(), 0);
});

test('an unanswering keyring costs a bounded wait, and closing the window still ends the program', async () => {
  const keyring = await privateKeyring();
  const session = await startProgram({ env: { DBUS_SESSION_BUS_ADDRESS: keyring.address } });
  assert.equal((await invoke(session, 'save_auth_token', { token: 'kept' })).value, null);
  process.kill(keyring.pid, 'SIGSTOP');

  const outcomes = await invokeAll(
    session,
    Array.from({ length: 8 }, () => ['load_auth_token']),
  );
  for (const load of outcomes) {
    assert.match(
      load.error,
      /^Failed to decrypt auth token: the Secret Service (did not answer in time|is busy with an earlier request)$/,
    );
    assert.ok(load.ms < 10000, `answered after ${load.ms} ms`);
  }

  // Lookups under way while the window closes do not keep the program alive.
  await session.execute(`for (let i = 0; i < 8; i++) window.__QUORVANE__.invoke('load_auth_token').catch(() => {});`);
  const closing = Date.now();
  assert.equal(await session.close(), 0);
  assert.ok(Date.now() - closing < 10000, `the program ended ${Date.now() - closing} ms after the window closed`);
  process.kill(keyring.pid, 'SIGCONT');
});
