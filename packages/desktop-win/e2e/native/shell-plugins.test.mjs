// The shell's side of the page's plugin calls, in the real program: the session store across a
// restart, the command table's refusals, window operations seen from X, drag regions, opening
// addresses in the user's own programs, desktop notifications and the process plugin.
//   scripts/with-display.sh node packages/desktop-win/e2e/native/run.mjs shell-plugins.test.mjs

import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import { chmodSync, existsSync, mkdirSync, mkdtempSync, readFileSync, rmSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { after, before, test } from 'node:test';

import { adminClient } from './backend.mjs';
import { shownNotification, startNotificationBus } from './notification-daemon.mjs';
import { PROGRAM } from './paths.mjs';
import { ProgramSession, waitFor } from './webdriver.mjs';
import { screenSize, visibleWindows, windowGeometry, windowManagerState } from './x11.mjs';

const PAIR = JSON.stringify({ accessToken: 'e2e-access-ü-41', refreshToken: 'e2e-refresh-😀-42' });

let dataHome;
let bus;
let session;

// --- the user's programs for addresses: a handler that writes down what it was given -------------

const openedLog = () => join(dataHome, 'opened.log');

function installAddressHandler() {
  const handler = join(dataHome, 'record-address.sh');
  writeFileSync(handler, `#!/bin/sh\nprintf '%s\\n' "$1" >> '${openedLog()}'\n`);
  chmodSync(handler, 0o755);
  mkdirSync(join(dataHome, 'data', 'applications'), { recursive: true });
  const schemes = ['http', 'https', 'mailto', 'tel'].map((scheme) => `x-scheme-handler/${scheme}`);
  writeFileSync(
    join(dataHome, 'data', 'applications', 'qv-e2e-handler.desktop'),
    `[Desktop Entry]\nType=Application\nName=Address recorder\nExec=${handler} %u\nNoDisplay=true\n` +
      `MimeType=${schemes.join(';')};\n`,
  );
  mkdirSync(join(dataHome, 'config'), { recursive: true });
  writeFileSync(
    join(dataHome, 'config', 'mimeapps.list'),
    `[Default Applications]\n${schemes.map((type) => `${type}=qv-e2e-handler.desktop`).join('\n')}\n`,
  );
}

const opened = () => (existsSync(openedLog()) ? readFileSync(openedLog(), 'utf8').trim().split('\n') : []);

// --- the page's side ----------------------------------------------------------------------------

/** Calls the shell from the page; answers { value } or { error }. */
function invoke(cmd, args = {}) {
  return session.executeAsync(
    `const done = arguments[arguments.length - 1];
     window.__QUORVANE__.invoke(arguments[0], arguments[1]).then((value) => done({ value }), (error) => done({ error }));`,
    [cmd, args],
  );
}

const refusal = (name) => ({ error: `Command ${name} not allowed by ACL` });

async function startProgram() {
  session = await ProgramSession.start(PROGRAM, {
    dataHome,
    env: { QUORVANE_LOG: 'debug', ...(bus.address ? { DBUS_SESSION_BUS_ADDRESS: bus.address } : {}) },
  });
  await waitFor(() => session.execute("return document.getElementById('root')?.childElementCount > 0"), {
    what: 'the web client',
  });
}

function mainWindow() {
  const ids = visibleWindows(session.pid);
  assert.equal(ids.length, 1, `one visible window, found: ${ids.join(' ')}`);
  return ids[0];
}

/** The window's geometry once it has stopped changing (the client sizes the window as it mounts). */
async function settledGeometry() {
  let last = '';
  const geometry = await waitFor(
    () => {
      const now = windowGeometry(mainWindow());
      const same = JSON.stringify(now) === last;
      last = JSON.stringify(now);
      return same && now;
    },
    { intervalMs: 300, what: 'the window to settle' },
  );
  return geometry;
}

async function geometryBecomes(expected) {
  const pick = () => {
    const geometry = windowGeometry(mainWindow());
    return Object.fromEntries(Object.keys(expected).map((key) => [key, geometry[key]]));
  };
  await waitFor(() => JSON.stringify(pick()) === JSON.stringify(expected), { what: JSON.stringify(expected) }).catch(
    () => {},
  );
  assert.deepEqual(pick(), expected);
}

function netWmState() {
  return execFileSync('xprop', ['-id', mainWindow(), '_NET_WM_STATE'], { encoding: 'utf8' });
}

before(async () => {
  dataHome = mkdtempSync(join(tmpdir(), 'qv-e2e-plugins-'));
  installAddressHandler();
  bus = await startNotificationBus(dataHome);
  await startProgram();
});

after(async () => {
  await session?.stop();
  await bus?.stop?.();
  if (dataHome) rmSync(dataHome, { recursive: true, force: true, maxRetries: 20, retryDelay: 50 });
});

test('a token pair saved by the page is encrypted on disk and read back after a restart', async () => {
  assert.deepEqual(await invoke('save_auth_token', { token: PAIR }), { value: null });
  assert.deepEqual(await invoke('load_auth_token'), { value: PAIR });
  const file = session.sessionFile();
  assert.ok(file, `no session file at ${session.sessionFilePath}`);
  for (const part of ['e2e-access', 'e2e-refresh', 'accessToken']) assert.equal(file.includes(part), false, part);

  // A token that is not text is refused before the file is touched.
  assert.deepEqual(await invoke('save_auth_token', { token: 41 }), {
    error: 'invalid argument `token` of command `save_auth_token`: expected text, found an integer',
  });
  assert.deepEqual(session.sessionFile(), file);

  // The web client restores the stored session at start and ends one the backend refuses, so the
  // pair that crosses the restart is one the stand-in backend issued.
  const { token, refreshToken } = await (
    await adminClient()
  ).seedUser({ email: 'restart@example.com', password: 'pw-Restart-1' });
  const issued = JSON.stringify({ accessToken: token, refreshToken });
  assert.deepEqual(await invoke('save_auth_token', { token: issued }), { value: null });

  await session.restart();
  await waitFor(() => session.execute("return document.getElementById('root')?.childElementCount > 0"), {
    what: 'the web client after the restart',
  });
  assert.deepEqual(await invoke('load_auth_token'), { value: issued });
  for (const output of [session.stderr(), session.stdout()]) {
    for (const secret of ['e2e-access', token, refreshToken]) assert.equal(output.includes(secret), false);
  }
});

test('plugin commands outside the command table are refused with the table text', async () => {
  const outside = [
    ['plugin:window|set_title', { label: 'main', value: 'renamed' }],
    ['plugin:window|internal_toggle_maximize', { label: 'main' }],
    ['plugin:fs|read_text_file', { path: '/etc/passwd' }],
    ['plugin:http|fetch', { clientConfig: { url: 'https://example.com', method: 'GET' } }],
    ['plugin:shell|execute', { program: 'sh', args: ['-c', 'true'] }],
  ];
  for (const [name, args] of outside) assert.deepEqual(await invoke(name, args), refusal(name), name);
  assert.equal(windowManagerState(mainWindow()).name, 'Quorvane');
});

test('window operations from the page reach the X window', async () => {
  await settledGeometry();
  const screen = screenSize();
  assert.deepEqual(await invoke('plugin:window|get_all_windows'), { value: ['main'] });

  const ok = { value: null };
  assert.deepEqual(
    await invoke('plugin:window|set_size', { label: 'main', value: { Logical: { width: 500, height: 640 } } }),
    ok,
  );
  await geometryBecomes({ width: 500, height: 640 });
  assert.deepEqual(
    await invoke('plugin:window|set_position', { label: 'main', value: { Logical: { x: 100, y: 80 } } }),
    ok,
  );
  await geometryBecomes({ x: 100, y: 80 });
  assert.deepEqual(
    await invoke('plugin:window|set_size', { label: 'main', value: { Physical: { width: 520, height: 660 } } }),
    ok,
  );
  await geometryBecomes({ width: 520, height: 660 });
  assert.deepEqual(await invoke('plugin:window|center', { label: 'main' }), ok);
  await geometryBecomes({ x: Math.floor((screen.width - 520) / 2), y: Math.floor((screen.height - 660) / 2) });

  const monitor = await invoke('plugin:window|current_monitor', { label: 'main' });
  assert.deepEqual(
    { size: monitor.value.size, position: monitor.value.position, scaleFactor: monitor.value.scaleFactor },
    { size: screen, position: { x: 0, y: 0 }, scaleFactor: 1 },
  );

  // The user may resize the window only while it is resizable; a size asked for just before it is
  // fixed again is the size it keeps.
  const allowed = () => windowManagerState(mainWindow()).allowedActions;
  assert.deepEqual(await invoke('plugin:window|set_resizable', { label: 'main', value: true }), ok);
  await waitFor(() => allowed().includes('_NET_WM_ACTION_RESIZE'), { what: 'a resizable window' });
  const fixed = await session.executeAsync(
    `const done = arguments[arguments.length - 1];
     const shell = window.__QUORVANE__;
     Promise.all([
       shell.invoke('plugin:window|set_size', { label: 'main', value: { Logical: { width: 540, height: 700 } } }),
       shell.invoke('plugin:window|set_resizable', { label: 'main', value: false }),
     ]).then(() => done('fixed'), (error) => done(String(error)));`,
  );
  assert.equal(fixed, 'fixed');
  await geometryBecomes({ width: 540, height: 700 });
  await waitFor(() => !allowed().includes('_NET_WM_ACTION_RESIZE'), { what: 'a fixed window' });

  assert.deepEqual(await invoke('plugin:window|set_always_on_top', { label: 'main', value: true }), ok);
  await waitFor(() => netWmState().includes('_NET_WM_STATE_ABOVE'), { what: 'keep-above' });
  assert.deepEqual(await invoke('plugin:window|set_always_on_top', { label: 'main', value: false }), ok);
  await waitFor(() => !netWmState().includes('_NET_WM_STATE_ABOVE'), { what: 'no keep-above' });
  assert.deepEqual(await invoke('plugin:window|set_skip_taskbar', { label: 'main', value: true }), ok);
  await waitFor(() => netWmState().includes('_NET_WM_STATE_SKIP_TASKBAR'), { what: 'skip-taskbar' });
  assert.deepEqual(await invoke('plugin:window|set_skip_taskbar', { label: 'main', value: false }), ok);
  assert.deepEqual(await invoke('plugin:window|set_focus', { label: 'main' }), ok);
  assert.deepEqual(await invoke('plugin:window|show', { label: 'main' }), ok);

  assert.deepEqual(await invoke('plugin:window|set_size', { label: 'main', value: { width: 1, height: 1 } }), {
    error:
      'invalid argument `value` of command `plugin:window|set_size`: expected {Logical: {width, height}} or ' +
      '{Physical: {width, height}}',
  });
  assert.deepEqual(await invoke('plugin:window|show', { label: 'settings' }), { error: 'window not found: settings' });
});

test('a double click on a drag region asks to toggle maximising, is refused, and the window keeps its size', async () => {
  await session.execute(`
    const region = document.createElement('div');
    region.id = 'qv-e2e-drag';
    region.setAttribute('data-drag-region', '');
    region.style.cssText = 'position:fixed;left:0;top:0;width:160px;height:120px;z-index:2147483647';
    document.body.append(region);
    window.__qvBridge = [];
    const ids = new Map();
    document.addEventListener('__quorvane:call', (event) => {
      const call = JSON.parse(event.detail);
      if (call.cmd.startsWith('plugin:window|')) ids.set(call.id, call.cmd);
    });
    document.addEventListener('__quorvane:reply', (event) => {
      const reply = JSON.parse(event.detail);
      if (ids.has(reply.id)) window.__qvBridge.push({ cmd: ids.get(reply.id), error: reply.error ?? null });
    });`);
  const id = mainWindow();
  const before = await settledGeometry();
  execFileSync('xdotool', ['mousemove', '--window', id, '40', '40']);
  execFileSync('xdotool', ['click', '--repeat', '2', '--delay', '120', '1']);

  const toggle = 'plugin:window|internal_toggle_maximize';
  const bridge = await waitFor(
    async () => {
      const seen = await session.execute('return window.__qvBridge');
      return seen.some((entry) => entry.cmd === toggle) && seen;
    },
    { what: 'the double click to reach the shell' },
  );
  assert.deepEqual(
    bridge.find((entry) => entry.cmd === toggle),
    { cmd: toggle, ...refusal(toggle) },
  );
  assert.deepEqual(
    bridge.find((entry) => entry.cmd === 'plugin:window|start_dragging'),
    {
      cmd: 'plugin:window|start_dragging',
      error: null,
    },
  );
  const after = await settledGeometry();
  assert.deepEqual({ width: after.width, height: after.height }, { width: before.width, height: before.height });
  await session.execute("document.getElementById('qv-e2e-drag').remove()");
});

test('addresses open in the handler the user chose; other targets are refused', async () => {
  assert.deepEqual(await invoke('plugin:shell|open', { path: 'https://example.com/e2e-shell?n=1&m=2' }), {
    value: null,
  });
  assert.deepEqual(await invoke('plugin:opener|open_url', { url: 'mailto:someone@example.com' }), { value: null });

  // A link the page renders with target _blank, clicked as a user would.
  await session.execute(`
    const link = document.createElement('a');
    link.id = 'qv-e2e-link';
    link.href = 'https://example.com/e2e-link';
    link.target = '_blank';
    link.textContent = 'a link';
    link.style.cssText = 'position:fixed;left:200px;top:10px;z-index:2147483647';
    document.body.append(link);`);
  await session.click('#qv-e2e-link');
  await waitFor(() => opened().length >= 3, { what: 'three opened addresses' });
  assert.deepEqual(opened().sort(), [
    'https://example.com/e2e-link',
    'https://example.com/e2e-shell?n=1&m=2',
    'mailto:someone@example.com',
  ]);
  await session.execute("document.getElementById('qv-e2e-link').remove()");

  const shellRefusal = {
    error:
      'The shell refused to open the target: only mailto:, tel:, http:// and https:// addresses without blanks can be opened',
  };
  for (const path of ['file:///etc/passwd', 'https://a', 'https://example.com/a b', 'https://example.com/\n--x'])
    assert.deepEqual(await invoke('plugin:shell|open', { path }), shellRefusal, path);
  assert.deepEqual(await invoke('plugin:opener|open_url', { url: 'file:///etc/passwd' }), {
    error: "The opener refused the URL: it is outside the opener's scope",
  });
  assert.equal(opened().length, 3);
});

test('a desktop notification reaches the notification daemon', async (t) => {
  if (!bus.address) {
    t.skip(bus.reason);
    return;
  }
  assert.deepEqual(await invoke('plugin:notification|is_permission_granted'), { value: true });
  assert.deepEqual(await invoke('plugin:notification|request_permission'), { value: 'granted' });
  assert.deepEqual(
    await invoke('plugin:notification|notify', { options: { title: 'Task created in Trello', body: 'Buy milk' } }),
    { value: null },
  );
  const shown = await shownNotification(bus, 'Task created in Trello');
  assert.equal(shown.body.data, 'Buy milk');
  assert.equal(shown.appname.data, 'Quorvane');
});

test('the process plugin starts the program file again with its arguments', async () => {
  const pid = session.pid;
  const pageLoads = () => session.stderr().split('[runtime] load-finished app://localhost/index.html').length - 1;
  assert.equal(pageLoads(), 1);
  // The reply may be lost with the process it came from; what counts is what runs afterwards.
  await session
    .executeAsync(
      `const done = arguments[arguments.length - 1];
     window.__QUORVANE__.invoke('plugin:process|restart').then(() => done('asked'), (error) => done(String(error)));
     setTimeout(() => done('asked'), 2000);`,
    )
    .catch(() => 'the driver lost the page');
  // The same process, replaced by a fresh run of the program, loads the page once more.
  await waitFor(() => pageLoads() === 2, { what: 'the restarted program to load its page' });
  assert.equal(session.exitCode(), null);
  assert.equal(session.pid, pid);
  await waitFor(() => visibleWindows(pid).length === 1, { what: 'the window of the restarted program' });
  await session.detachDriver();
});

test('the process plugin ends the program with the exit code the page gives', async () => {
  await session.stop();
  await startProgram();
  assert.deepEqual(await invoke('plugin:process|exit', { code: 300 }), {
    error: 'invalid argument `code` of command `plugin:process|exit`: expected an exit code from 0 to 255',
  });
  await session
    .executeAsync(
      `const done = arguments[arguments.length - 1];
     window.__QUORVANE__.invoke('plugin:process|exit', { code: 3 }).then(() => done(), () => done());
     setTimeout(done, 2000);`,
    )
    .catch(() => undefined);
  await waitFor(() => session.exitCode() !== null, { what: 'the program to end' });
  assert.equal(session.exitCode(), 3);
});
