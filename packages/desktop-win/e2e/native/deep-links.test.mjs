// quorvane:// links reaching the real program: a second launch hands its link to the running one
// and ends, the web client hears the link, a bare second launch brings the window forward, and a
// link opened with xdg-open starts the program, which keeps it for the web client (get_current).
//   scripts/with-display.sh node packages/desktop-win/e2e/native/run.mjs deep-links.test.mjs

import assert from 'node:assert/strict';
import { execFileSync, spawn } from 'node:child_process';
import { randomBytes } from 'node:crypto';
import {
  chmodSync,
  lstatSync,
  mkdirSync,
  mkdtempSync,
  readFileSync,
  rmSync,
  statSync,
  symlinkSync,
  writeFileSync,
} from 'node:fs';
import net from 'node:net';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { after, test } from 'node:test';

import { PROGRAM } from './paths.mjs';
import { privateEnvironment, ProgramSession, waitFor } from './webdriver.mjs';
import { visibleWindows } from './x11.mjs';

const sessions = [];
after(async () => {
  for (const session of sessions.reverse()) await session.stop();
});

async function start(options) {
  const session = await ProgramSession.start(PROGRAM, options);
  sessions.push(session);
  return session;
}

/** Lets the page record every delivery of both link events in `window.__heard`. */
async function listenForLinks(session) {
  await session.executeAsync(`
    const done = arguments[arguments.length - 1];
    const shell = window.__QUORVANE__;
    window.__heard = [];
    const listen = (event) => shell.invoke('plugin:event|listen', {
      event, target: { kind: 'Any' },
      handler: shell.transformCallback((delivery) => window.__heard.push([event, delivery.payload])),
    });
    Promise.all([listen('deep-link://new-url'), listen('oauth://deep-link')]).then(() => done(true));`);
}

const heard = (session) => session.execute('return window.__heard');

/** Runs the program again as a later launch would; resolves with its exit code and run time. */
function launchAgain(session, args) {
  return new Promise((resolve, reject) => {
    const started = Date.now();
    const child = spawn(PROGRAM, args, { env: { ...process.env, ...session.env }, stdio: 'ignore' });
    child.once('error', reject);
    child.once('exit', (code, signal) => resolve({ code, signal, ms: Date.now() - started, pid: child.pid }));
  });
}

const countLines = (text, prefix) => text.split('\n').filter((line) => line.startsWith(prefix)).length;

test('a second launch with a link ends at once and the running program passes the link on', async () => {
  const session = await start();
  await listenForLinks(session);
  const link = 'quorvane://integrations/trello/callback?code=one-time-code&state=e2e';

  const second = await launchAgain(session, [link]);
  assert.deepEqual([second.code, second.signal], [0, null]);
  // Measured, not a budget: the handover happens while the second process is being built, before
  // any window of its own.
  console.log(`second launch ended after ${second.ms} ms`);
  // Not a speed budget (that is measured, above): a second launch that stays must not pass.
  assert.ok(second.ms < 30_000, `the second launch took ${second.ms} ms`);

  await waitFor(async () => (await heard(session)).length >= 3, { what: 'the link events' });
  // Native listeners hear an event before pages do, so the listener's copy of the link may reach
  // the page ahead of the plugin's own event: the order among the three is not fixed.
  const byEvent = (a, b) => a[0].localeCompare(b[0]);
  assert.deepEqual((await heard(session)).sort(byEvent), [
    ['deep-link://new-url', [link]],
    ['oauth://deep-link', link],
    ['oauth://deep-link', link],
  ]);
  const log = session.stderr();
  // The link as handed over and as the plugin's event; the program path before it is no link.
  assert.equal(countLines(log, '[deep-link] received url: '), 2);
  assert.equal(countLines(log, '[deep-link] emitted oauth://deep-link to renderer'), 2);
  assert.ok(!log.includes('one-time-code'), "the link's values stay out of the log");
  assert.ok(
    log.includes('[deep-link] received url: quorvane://integrations/trello/callback?code=<redacted>&state=<redacted>'),
  );
  assert.equal(session.exitCode(), null, 'the first instance runs on');
});

test('a second launch without a link brings a minimized window forward', async () => {
  const session = await start();
  const [window] = visibleWindows(session.pid);
  assert.ok(window, 'the main window is shown');
  const state = () => execFileSync('xprop', ['-id', window, '_NET_WM_STATE'], { encoding: 'utf8' });
  await session.executeAsync(`
    const done = arguments[arguments.length - 1];
    window.__QUORVANE__.invoke('plugin:window|minimize', { label: 'main' }).then(() => done(true), (e) => done(String(e)));`);
  await waitFor(() => state().includes('_NET_WM_STATE_HIDDEN'), { what: 'the window to be minimized' });

  const second = await launchAgain(session, []);
  assert.equal(second.code, 0);
  await waitFor(() => !state().includes('_NET_WM_STATE_HIDDEN'), { what: 'the window to come forward' });
  // The handover carries the launch's program path first: it is no link and is not logged as one.
  assert.ok(!session.stderr().includes('[deep-link] received url: /'), session.stderr());
});

test('a launch that reported failure while the instance was stopped never has its link delivered later', async () => {
  // The running program is stopped: a later launch waits its patience and says the handover
  // failed (101). Once the program runs again, that link must not arrive behind its back.
  const session = await start();
  await listenForLinks(session);
  process.kill(session.pid, 'SIGSTOP');
  let failed;
  try {
    failed = await launchAgain(session, ['quorvane://stopped/reported-as-failed']);
  } finally {
    process.kill(session.pid, 'SIGCONT');
  }
  assert.equal(failed.code, 101);
  const later = 'quorvane://resumed/after';
  assert.equal((await launchAgain(session, [later])).code, 0);
  await waitFor(async () => (await heard(session)).length >= 3, { what: 'the later link' });
  // Whatever was still to come from the failed launch would have come before the later link.
  assert.deepEqual(
    (await heard(session)).filter(([, payload]) => JSON.stringify(payload).includes('reported-as-failed')),
    [],
  );
  assert.ok(!session.stderr().includes('reported-as-failed'), session.stderr());
  assert.equal(session.exitCode(), null);
});

test('a flood of later launches and garbage on the socket leave one running instance', async () => {
  const session = await start();
  const socket = join(session.env.XDG_RUNTIME_DIR, 'com.quorvane.app.sock');
  // A peer writing garbage and one saying nothing at all, both left open.
  const garbage = net.createConnection(socket, () => garbage.write(randomBytes(70000)));
  const silent = net.createConnection(socket);
  for (const peer of [garbage, silent]) peer.on('error', () => {});
  const launches = await Promise.all(
    Array.from({ length: 12 }, (_, i) => launchAgain(session, [`quorvane://flood/${i}`])),
  );
  assert.deepEqual(
    launches.map((launch) => launch.code),
    Array(12).fill(0),
  );
  const oversized = await launchAgain(session, [`quorvane://x?${'y'.repeat(120 * 1024)}`]);
  assert.equal(oversized.code, 0);
  await waitFor(() => countLines(session.stderr(), '[deep-link] emitted') >= 26, { what: 'every handover' });
  assert.equal(session.exitCode(), null);
  assert.equal(visibleWindows(session.pid).length, 1);
  garbage.destroy();
  silent.destroy();
});

test('xdg-open of a link starts the program, which keeps the link for the web client', async () => {
  // A first run writes the desktop entry and the default handler into the private folders.
  const first = await start();
  assert.ok(first.stderr().includes('[deep-link] register_all succeeded for quorvane:// scheme'));
  await first.close();

  // The driver starts "the browser" through xdg-open, which runs the program the entry names with
  // the link as its only argument; the environment lets the test build be driven.
  const link = 'quorvane://auth/verify?token=cold-start-token';
  const opener = join(mkdtempSync(join(tmpdir(), 'qv-e2e-open-')), 'xdg-open-link.sh');
  writeFileSync(opener, `#!/bin/sh\nunset XDG_CURRENT_DESKTOP DESKTOP_SESSION\nexec xdg-open '${link}'\n`);
  chmodSync(opener, 0o755);
  const session = await ProgramSession.start(opener, { dataHome: first.dataHome, env: { QUORVANE_AUTOMATION: '1' } });
  sessions.push(session);
  try {
    const current = await session.executeAsync(`
      const done = arguments[arguments.length - 1];
      window.__QUORVANE__.invoke('plugin:deep-link|get_current').then((value) => done({ value }), (error) => done({ error: String(error) }));`);
    assert.deepEqual(current, { value: [link] });
    const [pid] = execFileSync('pgrep', ['-f', `^${PROGRAM} quorvane://`], { encoding: 'utf8' })
      .trim()
      .split('\n');
    const argv = execFileSync('cat', [`/proc/${pid}/cmdline`])
      .toString()
      .split('\0')
      .filter(Boolean);
    assert.deepEqual(argv, [PROGRAM, link]);
  } finally {
    rmSync(opener, { force: true });
  }
});

test("a verification link's token in its path never reaches the log", async () => {
  const session = await start();
  const token = 'a3f19c0e77d24b6b9d1e5f0a2c4b6d8e';
  assert.equal((await launchAgain(session, [`quorvane://app/verify-email/${token}`])).code, 0);
  await waitFor(() => session.stderr().includes('[deep-link] received url: quorvane://app/verify-email/<redacted>'), {
    what: 'the redacted link in the log',
  });
  assert.ok(!session.stderr().includes(token), session.stderr());
});

/** Starts the program `count` times at once on one private environment, without a driver. */
function launchAtOnce(env, count) {
  return Array.from({ length: count }, (_, i) => {
    const child = spawn(PROGRAM, [`quorvane://early/${i}`], {
      env: { ...process.env, ...env },
      stdio: ['ignore', 'ignore', 'pipe'],
    });
    child.stderrText = '';
    child.stderr.on('data', (chunk) => (child.stderrText += chunk));
    child.ended = new Promise((resolve) => child.once('exit', (code, signal) => resolve(signal ?? code)));
    return child;
  });
}

test('100 launches at once: one instance, and every launch that ends well has its link delivered', async () => {
  // One becomes the instance; the others hand over while it is still starting, before its
  // application can take their links.
  const dataHome = mkdtempSync(join(tmpdir(), 'qv-e2e-data-'));
  const env = privateEnvironment(dataHome);
  mkdirSync(env.XDG_RUNTIME_DIR, { mode: 0o700 });
  const launches = launchAtOnce(env, 100);
  try {
    const instance = await waitFor(
      async () => {
        const ended = await Promise.all(
          launches.map((child) => Promise.race([child.ended, Promise.resolve('running')])),
        );
        const running = launches.filter((_, i) => ended[i] === 'running');
        return ended.filter((code) => code !== 'running').length === 99 && running.length === 1 ? running[0] : null;
      },
      { what: '99 launches to end', timeoutMs: 60000 },
    );
    // A launch is told its link was taken (exit 0) exactly when it was: on a machine too loaded
    // for the instance to take them within a launch's patience, the rest say so (101).
    const codes = await Promise.all(launches.map((child) => (child === instance ? null : child.ended)));
    assert.ok(
      codes.every((code) => code === null || code === 0 || code === 101),
      codes.join(' '),
    );
    const acknowledged = codes.flatMap((code, i) => (code === 0 ? [i] : []));
    assert.ok(acknowledged.length > 64, `${acknowledged.length} launches handed over`);
    const delivered = () =>
      [
        // Each link is logged twice: forwarded as handed over, and again as the deep-link plugin's event.
        ...new Set(
          instance.stderrText
            .split('\n')
            .filter((line) => line.startsWith('[deep-link] received url: quorvane://early/'))
            .map((line) => Number(line.split('/').pop())),
        ),
      ].sort((a, b) => a - b);
    await waitFor(() => delivered().length >= acknowledged.length, {
      what: 'every acknowledged link',
      timeoutMs: 60000,
    });
    assert.deepEqual(delivered(), acknowledged);
  } finally {
    for (const child of launches) if (child.exitCode === null && child.signalCode === null) child.kill('SIGKILL');
    await Promise.all(launches.map((child) => child.ended));
    rmSync(dataHome, { recursive: true, force: true, maxRetries: 20, retryDelay: 50 });
  }
});

test("without a runtime folder, another user's folder or link in the temporary folder does not keep the program from starting", async () => {
  // The folder under $TMPDIR that the program would use is predictable: another user takes it
  // first, as a folder and then as a link to a folder of this user's. A folder of this user's
  // that is open to others is closed again and used.
  const other = 4242; // a user id no one has here: only root can make files for it
  if (process.getuid() !== 0) return; // the test needs to make files of another user
  for (const squat of ['folder', 'link', 'own loose folder']) {
    const tmp = mkdtempSync(join(tmpdir(), 'qv-e2e-tmp-'));
    const shared = join(tmp, `quorvane-runtime-${process.getuid()}`);
    if (squat === 'folder') {
      mkdirSync(shared, { mode: 0o777 });
      execFileSync('chown', [`${other}:${other}`, shared]);
    } else if (squat === 'link') {
      mkdirSync(join(tmp, 'bait'), { mode: 0o700 });
      symlinkSync(join(tmp, 'bait'), shared);
      execFileSync('chown', ['-h', `${other}:${other}`, shared]);
    } else {
      mkdirSync(shared);
      chmodSync(shared, 0o777);
    }
    const session = await start({ env: { XDG_RUNTIME_DIR: '', TMPDIR: tmp } });
    try {
      await listenForLinks(session);
      assert.equal((await launchAgain(session, [`quorvane://squatted/${squat.replaceAll(' ', '-')}`])).code, 0);
      await waitFor(async () => (await heard(session)).length >= 2, { what: `the link past the ${squat}` });
      assert.ok(!session.stderr().includes('running without single-instance'), session.stderr());
      if (squat === 'own loose folder') assert.equal(statSync(shared).mode & 0o777, 0o700);
      else {
        assert.equal(lstatSync(shared).uid, other);
        const own = join(session.env.XDG_DATA_HOME, 'com.quorvane.app', 'instance');
        assert.equal(statSync(own).mode & 0o777, 0o700);
      }
    } finally {
      await session.stop();
      sessions.splice(sessions.indexOf(session), 1);
      rmSync(tmp, { recursive: true, force: true });
    }
  }
});

test("another user's lock, links or listening socket in this user's loose temporary folder do not keep the program from starting", async () => {
  // The user's own folder under $TMPDIR, left open to others (0777): another user (nobody) plants
  // what the instance would take for its own lock or socket. The program removes what is not the
  // user's and starts as the one instance.
  if (process.getuid() !== 0) return; // the test needs a second user
  const asNobody = ['--reuid=nobody', '--regid=nogroup', '--clear-groups'];
  const plants = {
    'lock file 0600': (lock) => `umask 077; : > '${lock}'`,
    'lock file 0666': (lock) => `umask 0; : > '${lock}'`,
    'link as the lock': (lock) => `ln -s /etc/passwd '${lock}'`,
    'link as the socket': (lock, socket) => `ln -s /etc/passwd '${socket}'`,
    'socket another user listens on': null,
  };
  for (const [plant, command] of Object.entries(plants)) {
    const tmp = mkdtempSync(join(tmpdir(), 'qv-e2e-tmp-'));
    chmodSync(tmp, 0o755);
    const shared = join(tmp, `quorvane-runtime-${process.getuid()}`);
    mkdirSync(shared);
    chmodSync(shared, 0o777);
    const lock = join(shared, 'com.quorvane.app.lock');
    const socket = join(shared, 'com.quorvane.app.sock');
    let listener;
    if (command) execFileSync('setpriv', [...asNobody, 'sh', '-c', command(lock, socket)]);
    else {
      // Accepts and says nothing: a launch that took it for the instance would wait and fail.
      listener = spawn(
        'setpriv',
        [
          ...asNobody,
          '/usr/bin/python3',
          '-c',
          'import socket,sys,time\ns=socket.socket(socket.AF_UNIX)\ns.bind(sys.argv[1])\ns.listen()\nprint("ready",flush=True)\nkept=[]\nwhile True: kept.append(s.accept())',
          socket,
        ],
        { stdio: ['ignore', 'pipe', 'inherit'] },
      );
      await new Promise((resolve, reject) => {
        listener.stdout.once('data', resolve);
        listener.once('exit', (code) => reject(new Error(`the other user's listener ended (${code})`)));
      });
    }
    assert.notEqual(lstatSync(plant.includes('socket') ? socket : lock).uid, process.getuid(), plant);
    const session = await start({ env: { XDG_RUNTIME_DIR: '', TMPDIR: tmp } });
    try {
      await listenForLinks(session);
      const link = `quorvane://planted/${plant.replaceAll(' ', '-')}`;
      assert.equal((await launchAgain(session, [link])).code, 0, plant);
      await waitFor(async () => (await heard(session)).length >= 2, { what: `the link past the ${plant}` });
      assert.equal(statSync(shared).mode & 0o777, 0o700);
      for (const path of [lock, socket]) assert.equal(lstatSync(path).uid, process.getuid(), `${plant}: ${path}`);
      assert.ok(session.stderr().includes(`[single-instance] removed what another user left in ${shared}`));
      assert.ok(!session.stderr().includes('running without single-instance'), session.stderr());
    } finally {
      listener?.kill();
      await session.stop();
      sessions.splice(sessions.indexOf(session), 1);
      rmSync(tmp, { recursive: true, force: true });
    }
  }
});

test('a linked mimeapps.list stays a link: the start updates the file it leads to and keeps its mode', async () => {
  // As dotfile managers keep it: the list in their folder, a link to it in the configuration folder.
  const dataHome = mkdtempSync(join(tmpdir(), 'qv-e2e-data-'));
  mkdirSync(join(dataHome, 'config'));
  mkdirSync(join(dataHome, 'dotfiles'));
  writeFileSync(join(dataHome, 'dotfiles', 'mimeapps.list'), '[Default Applications]\ntext/html=browser.desktop\n', {
    mode: 0o644,
  });
  symlinkSync('../dotfiles/mimeapps.list', join(dataHome, 'config', 'mimeapps.list'));
  try {
    const session = await start({ dataHome });
    await waitFor(() => session.stderr().includes('[deep-link] register_all succeeded for quorvane:// scheme'), {
      what: 'the scheme registration',
    });
    assert.ok(lstatSync(join(dataHome, 'config', 'mimeapps.list')).isSymbolicLink());
    assert.equal(
      readFileSync(join(dataHome, 'dotfiles', 'mimeapps.list'), 'utf8'),
      '[Default Applications]\ntext/html=browser.desktop\nx-scheme-handler/quorvane=com.quorvane.app.desktop\n',
    );
    assert.equal(statSync(join(dataHome, 'dotfiles', 'mimeapps.list')).mode & 0o777, 0o644, 'the mode is kept');
    await session.stop();
  } finally {
    rmSync(dataHome, { recursive: true, force: true, maxRetries: 20, retryDelay: 50 });
  }
});

test('a named pipe as mimeapps.list, or a link to one, does not hold up the start', async () => {
  // Opening a pipe for reading waits for a writer: the registration must refuse it, not wait.
  for (const linked of [false, true]) {
    const dataHome = mkdtempSync(join(tmpdir(), 'qv-e2e-data-'));
    mkdirSync(join(dataHome, 'config'));
    const list = join(dataHome, 'config', 'mimeapps.list');
    const pipe = linked ? join(dataHome, 'pipe') : list;
    execFileSync('mkfifo', [pipe]);
    if (linked) symlinkSync(pipe, list);
    try {
      const session = await start({ dataHome });
      await waitFor(() => session.stderr().includes('[deep-link] register_all failed: '), {
        what: 'the scheme registration to give up',
      });
      assert.ok(session.stderr().includes(`${pipe} is not a regular file`), session.stderr());
      await waitFor(() => session.execute("return document.getElementById('root')?.childElementCount > 0"), {
        what: 'the web client',
      });
      assert.ok(lstatSync(pipe).isFIFO());
      await session.stop();
      sessions.splice(sessions.indexOf(session), 1);
    } finally {
      rmSync(dataHome, { recursive: true, force: true, maxRetries: 20, retryDelay: 50 });
    }
  }
});
