// The OAuth window in the real program: it opens an allowed HTTPS page of the stand-in with its
// settings as the X server sees them, a page in it finds no way to the shell, a second opening
// replaces it, closing closes it, and refused addresses get the three texts.
//   scripts/with-display.sh node packages/desktop-win/e2e/native/run.mjs oauth-window.test.mjs

import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import { mkdtempSync, readdirSync, readFileSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { basename, join } from 'node:path';
import { createServer } from 'node:https';
import { after, before, test } from 'node:test';

import { BACKEND_HTTPS_URL, PROGRAM, TEST_TLS_CERTIFICATE, TEST_TLS_KEY } from './paths.mjs';
import { ProgramSession, waitFor } from './webdriver.mjs';
import { windowGeometry, windowManagerState } from './x11.mjs';

let session;
let probe;
let home;
const reports = [];
const served = [];

// A page on the backend's host (127.0.0.1, over HTTPS with the test certificate) that looks for
// every way a page of ours reaches the shell, tries them, and reports what it found.
const PROBE_PAGE = `<!doctype html><title>probe</title><script>
(async () => {
  const found = {
    webkit: typeof window.webkit,
    handlers: window.webkit && window.webkit.messageHandlers ? Object.keys(window.webkit.messageHandlers) : null,
    globals: Object.getOwnPropertyNames(window).filter((name) => /quorvane|tauri|ipc|invoke/i.test(name)),
  };
  const attempts = [];
  for (const name of ['quorvane', 'external', 'ipc']) {
    try {
      const handler = window.webkit?.messageHandlers?.[name];
      attempts.push(handler ? String(await handler.postMessage(JSON.stringify({ id: 1, cmd: 'load_auth_token', args: {} }))) : 'none');
    } catch (error) { attempts.push('threw'); }
  }
  found.attempts = attempts;
  await fetch('/report', { method: 'POST', body: JSON.stringify(found) });
})();
</script>`;

// What a page in the window could make the program save: an answer marked as an attachment, and a
// link with a `download` attribute that the page clicks itself.
const DOWNLOAD_NAME = 'quorvane-unasked-download.txt';
const DOWNLOAD_LINK_PAGE = `<!doctype html><title>download</title><a id="file" href="/file" download>file</a>
<script>document.getElementById('file').click();</script>`;
// A data: address clicked as a download, and one the page goes to (an octet stream it cannot show).
const DATA_LINK_PAGE = `<!doctype html><title>download</title>
<a id="file" href="data:text/plain;base64,d3JpdHRlbg==" download="${DOWNLOAD_NAME}">file</a>
<script>document.getElementById('file').click();</script>`;
const DATA_NAVIGATION_PAGE = `<!doctype html><title>download</title>
<script>location.href = 'data:application/octet-stream;base64,d3JpdHRlbg==';</script>`;

/** The files named `name` anywhere under `folder`. */
function filesNamed(folder, name) {
  return readdirSync(folder, { recursive: true }).filter((entry) => basename(String(entry)).startsWith(name));
}

async function invoke(command, args = {}) {
  return session.executeAsync(
    `const done = arguments[arguments.length - 1];
     window.__QUORVANE__.invoke(arguments[0], arguments[1]).then((value) => done({ value }), (error) => done({ error: String(error) }));`,
    [command, args],
  );
}

/** The X windows titled "Quorvane Login". */
function loginWindows() {
  try {
    // (a window going away while xdotool reads it makes it complain on stderr)
    return execFileSync('xdotool', ['search', '--onlyvisible', '--name', '^Quorvane Login$'], {
      encoding: 'utf8',
      stdio: ['ignore', 'pipe', 'ignore'],
    })
      .trim()
      .split('\n')
      .filter(Boolean);
  } catch {
    return [];
  }
}

before(async () => {
  probe = createServer({ key: readFileSync(TEST_TLS_KEY), cert: readFileSync(TEST_TLS_CERTIFICATE) }, (req, res) => {
    served.push(req.url);
    if (req.method === 'POST' && req.url === '/report') {
      let body = '';
      req.on('data', (chunk) => (body += chunk));
      req.on('end', () => {
        reports.push(JSON.parse(body));
        res.end();
      });
      return;
    }
    if (req.url === '/attachment' || req.url === '/file') {
      res.setHeader('content-type', 'text/plain');
      res.setHeader('content-disposition', `attachment; filename="${DOWNLOAD_NAME}"`);
      res.end('written without asking');
      return;
    }
    if (req.url === '/octet-stream') {
      res.setHeader('content-type', 'application/octet-stream');
      res.end('written without asking');
      return;
    }
    const pages = {
      '/download-link': DOWNLOAD_LINK_PAGE,
      '/data-link': DATA_LINK_PAGE,
      '/data-page': DATA_NAVIGATION_PAGE,
    };
    if (pages[req.url]) {
      res.setHeader('content-type', 'text/html');
      res.end(pages[req.url]);
      return;
    }
    res.setHeader('content-type', 'text/html');
    res.end(PROBE_PAGE);
  });
  await new Promise((resolve) => probe.listen(0, '127.0.0.1', resolve));
  // A home of its own, where an unasked download would land (its Downloads folder, or itself).
  home = mkdtempSync(join(tmpdir(), 'qv-e2e-home-'));
  session = await ProgramSession.start(PROGRAM, { env: { HOME: home } });
});

after(async () => {
  await session?.stop();
  await new Promise((resolve) => probe?.close(resolve));
  if (home) rmSync(home, { recursive: true, force: true });
});

test('refused addresses get the three texts and open nothing', async () => {
  for (const command of ['open_oauth_window', 'open_oauth_in_browser']) {
    assert.deepEqual(await invoke(command, { url: 'not a url' }), { error: 'Invalid OAuth URL' });
    assert.deepEqual(await invoke(command, { url: 'http://127.0.0.1:47831/' }), { error: 'OAuth URL must use HTTPS' });
    assert.deepEqual(await invoke(command, { url: 'https://login.microsoftonline.com/' }), {
      error: 'OAuth URL host is not allowed',
    });
  }
  assert.deepEqual(loginWindows(), []);
});

test('the window shows an allowed HTTPS page of the stand-in with its settings', async () => {
  assert.deepEqual(
    await invoke('open_oauth_window', { url: `${BACKEND_HTTPS_URL}/oauth/google/authorize?state=none` }),
    {
      value: null,
    },
  );
  const [id] = await waitFor(() => (loginWindows().length === 1 ? loginWindows() : null), { what: 'the OAuth window' });
  const geometry = windowGeometry(id);
  assert.deepEqual([geometry.width, geometry.height], [500, 700]);
  const wm = windowManagerState(id);
  assert.equal(wm.name, 'Quorvane Login');
  assert.ok(!wm.allowedActions.includes('_NET_WM_ACTION_RESIZE'), wm.raw);
  assert.ok(
    wm.frameExtents?.some((extent) => extent > 0),
    'a standard frame',
  );
  const state = execFileSync('xprop', ['-id', id, '_NET_WM_STATE'], { encoding: 'utf8' });
  assert.match(state, /_NET_WM_STATE_ABOVE/);
  const active = () => execFileSync('xdotool', ['getactivewindow'], { encoding: 'utf8' }).trim();
  await waitFor(() => active() === id, { what: 'the OAuth window to have the focus' });
  assert.deepEqual(await invoke('plugin:window|get_all_windows'), { value: ['main', 'oauth'] });
});

test('a page in the window finds no bridge, and a second opening replaces the window', async () => {
  const address = `https://127.0.0.1:${probe.address().port}/first`;
  assert.deepEqual(await invoke('open_oauth_window', { url: address }), { value: null });
  await waitFor(() => reports.length === 1, { what: "the probe page's report" });
  assert.deepEqual(reports[0], {
    webkit: 'undefined',
    handlers: null,
    globals: [],
    attempts: ['none', 'none', 'none'],
  });

  assert.deepEqual(await invoke('open_oauth_window', { url: `https://127.0.0.1:${probe.address().port}/second` }), {
    value: null,
  });
  await waitFor(() => reports.length === 2, { what: 'the second page' });
  assert.ok(served.includes('/second'));
  assert.equal(loginWindows().length, 1);
});

test('a page in the window cannot save a file: each download is refused with one line', async () => {
  const origin = `https://127.0.0.1:${probe.address().port}`;
  for (const [page, refused] of [
    ['/attachment', `${origin}/attachment`],
    ['/download-link', `${origin}/file`],
    ['/octet-stream', `${origin}/octet-stream`],
    // A data: address is shown by its media type and length only.
    ['/data-link', 'data:text/plain;base64,<35 bytes>'],
    ['/data-page', 'data:application/octet-stream;base64,<49 bytes>'],
  ]) {
    assert.deepEqual(await invoke('open_oauth_window', { url: `${origin}${page}` }), { value: null });
    const line = `[runtime] refused a download: ${refused}\n`;
    await waitFor(() => session.stderr().includes(line), { what: `the refusal of ${refused}` });
    assert.equal(session.stderr().split(line).length, 2, session.stderr());
  }
  assert.deepEqual(filesNamed(home, DOWNLOAD_NAME), []);
  assert.deepEqual(filesNamed(session.dataHome, DOWNLOAD_NAME), []);
  assert.equal(session.exitCode(), null);
});

test('close_oauth_window closes it, and answers null when there is none', async () => {
  assert.deepEqual(await invoke('close_oauth_window'), { value: null });
  await waitFor(() => loginWindows().length === 0, { what: 'the OAuth window to close' });
  assert.deepEqual(await invoke('plugin:window|get_all_windows'), { value: ['main'] });
  assert.deepEqual(await invoke('close_oauth_window'), { value: null });
  assert.equal(session.exitCode(), null);
});
