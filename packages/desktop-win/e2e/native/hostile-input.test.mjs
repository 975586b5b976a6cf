// Input no page should send, sent to the real program: it answers each with a clear error and
// keeps running. Long addresses, deeply nested arguments, request paths with a stray "%", and a
// foreign page calling while the view goes over to the shell's own page.
//   scripts/with-display.sh node packages/desktop-win/e2e/native/run.mjs hostile-input.test.mjs

import assert from 'node:assert/strict';
import { createServer } from 'node:http';
import { after, before, test } from 'node:test';

import { PROGRAM } from './paths.mjs';
import { ProgramSession, waitFor } from './webdriver.mjs';

let session;

function invoke(cmd, args = {}) {
  return session.executeAsync(
    `const done = arguments[arguments.length - 1];
     window.__QUORVANE__.invoke(arguments[0], arguments[1]).then((value) => done({ value }), (error) => done({ error }));`,
    [cmd, args],
  );
}

const webClient = () =>
  waitFor(() => session.execute("return document.getElementById('root')?.childElementCount > 0"), {
    what: 'the web client',
  });

/** The program still answers, from the same process. */
async function stillRunning(pid) {
  assert.deepEqual(await invoke('plugin:window|get_all_windows'), { value: ['main'] });
  assert.equal(session.pid, pid);
  assert.equal(session.exitCode(), null);
}

/** Sends `raw` as the page's call message and answers the errors of the replies that came back. */
function sendRaw(raw) {
  return session.executeAsync(
    `const done = arguments[arguments.length - 1];
     const errors = [];
     const onReply = (event) => {
       const reply = JSON.parse(event.detail);
       if (reply.id === 'raw' || reply.id === null) {
         document.removeEventListener('__quorvane:reply', onReply);
         done(reply.error ?? null);
       }
     };
     document.addEventListener('__quorvane:reply', onReply);
     document.dispatchEvent(new CustomEvent('__quorvane:call', { detail: arguments[0] }));`,
    [raw],
  );
}

const SHELL_REFUSAL =
  'The shell refused to open the target: only mailto:, tel:, http:// and https:// addresses without blanks can be opened';

before(async () => {
  session = await ProgramSession.start(PROGRAM, { env: { QUORVANE_LOG: 'debug' } });
  await webClient();
});

after(async () => {
  await session?.stop();
});

test('a 30 KB address to open and a click on a 100 KB link are refused, and the program runs on', async () => {
  const pid = session.pid;
  const path = `https://ab${'c'.repeat(30000)} x`;
  assert.deepEqual(await invoke('plugin:shell|open', { path }), { error: SHELL_REFUSAL });

  // The click goes through the link script of the shell plugin, as a user's would.
  await session.execute(`
    window.__qvOpenReplies = [];
    const ids = new Set();
    document.addEventListener('__quorvane:call', (event) => {
      const call = JSON.parse(event.detail);
      if (call.cmd === 'plugin:shell|open') ids.add(call.id);
    });
    document.addEventListener('__quorvane:reply', (event) => {
      const reply = JSON.parse(event.detail);
      if (ids.has(reply.id)) window.__qvOpenReplies.push(reply.error ?? null);
    });
    const link = document.createElement('a');
    link.id = 'qv-e2e-long-link';
    link.href = 'https://ab' + 'c'.repeat(100000) + ' x';
    link.target = '_blank';
    link.textContent = 'a long link';
    link.style.cssText = 'position:fixed;left:200px;top:10px;z-index:2147483647';
    document.body.append(link);`);
  await session.click('#qv-e2e-long-link');
  const replies = await waitFor(
    () => session.execute('return window.__qvOpenReplies.length && window.__qvOpenReplies'),
    {
      what: 'the click to reach the shell',
    },
  );
  assert.deepEqual(replies, [SHELL_REFUSAL]);
  await session.execute("document.getElementById('qv-e2e-long-link').remove()");
  await stillRunning(pid);
});

test('arguments nested far too deep are refused before anything reads them', async () => {
  const pid = session.pid;
  const nested = (levels) => '['.repeat(levels) + ']'.repeat(levels);
  const tooDeep = 'invalid command call: the message nests deeper than 64 levels';
  // 200,000 levels in a call's arguments (a 400 KB message), 60,000 in an event's payload.
  assert.equal(await sendRaw(`{"id":"raw","cmd":"plugin:window|show","args":{"label":${nested(200000)}}}`), tooDeep);
  assert.equal(
    await sendRaw(`{"id":"raw","cmd":"plugin:event|emit","args":{"event":"e","payload":${nested(60000)}}}`),
    tooDeep,
  );
  // What the page's own script interface sends stops where JSON does, or at the shell.
  const fromPage = await session.executeAsync(`
    const done = arguments[arguments.length - 1];
    let payload = 0;
    for (let i = 0; i < 60000; i += 1) payload = [payload];
    window.__QUORVANE__.invoke('plugin:event|emit', { event: 'e', payload }).then(() => done('sent'), (error) => done(String(error.message ?? error)));`);
  assert.notEqual(fromPage, 'sent');
  // A modest depth still goes through.
  assert.deepEqual(await invoke('plugin:event|emit', { event: 'e', payload: JSON.parse(nested(40)) }), { value: null });
  await stillRunning(pid);
});

test('request paths with a stray "%" fall back to the entry page, and that page can call the shell', async () => {
  const entry = await session.executeAsync(`
    const done = arguments[arguments.length - 1];
    const read = (path) => fetch(path).then((response) => response.status + ' ' + response.headers.get('Content-Type'))
      .then(async (head) => head + ' ' + (await fetch(path).then((response) => response.text())), (error) => 'failed: ' + error);
    Promise.all(['/index.html', '/foo%zz', '/logo-main.png%', '/foo%00bar', '/images/%zz/x.png']
      .map(read)).then(done);`);
  const [index, ...stray] = entry;
  assert.match(index, /^200 text\/html/);
  for (const answer of stray) assert.equal(answer, index);

  // Loaded as the page itself: the web client starts, and its calls are its own origin's.
  await session.navigate('app://localhost/foo%zz');
  await webClient();
  assert.equal(await session.execute('return location.href'), 'app://localhost/foo%zz');
  assert.deepEqual(await invoke('plugin:window|get_all_windows'), { value: ['main'] });
  assert.deepEqual(await invoke('load_auth_token'), { value: null });
});

test("a foreign page's calls are refused while the view goes over to the shell's own page", async () => {
  // The foreign page saves a session as fast as it can, until it is replaced.
  const flood = `<!doctype html><script>
    let n = 0;
    (function again() {
      for (let i = 0; i < 20; i += 1) {
        const call = { id: 'foreign-' + n++, cmd: 'save_auth_token', args: { token: 'from a foreign page' } };
        document.dispatchEvent(new CustomEvent('__quorvane:call', { detail: JSON.stringify(call) }));
      }
      setTimeout(again, 0);
    })();
  </script>`;
  const server = createServer((request, response) => {
    response.writeHead(200, { 'Content-Type': 'text/html' });
    response.end(flood);
  });
  await new Promise((resolve) => server.listen(0, '127.0.0.1', resolve));
  try {
    for (let round = 0; round < 5; round += 1) {
      await session.navigate(`http://127.0.0.1:${server.address().port}/foreign.html`);
      await session.navigate('app://localhost/index.html');
      await webClient();
      assert.deepEqual(await invoke('load_auth_token'), { value: null }, `round ${round}`);
    }
    assert.equal(session.sessionFile(), null);
  } finally {
    server.close();
  }
});
