// A signed-in user, in the real program and in Debian's Chromium in one run, each showing the test
// build's client signed in against the same stand-in backend over HTTP (127.0.0.1:47831):
// - at rest: the capture view with the orb idle, visible on the private X display, for
//   SIGNED_IN_REST_SECONDS (default 30): the CPU of the whole process tree (user + system time from
//   /proc, as a share of one core) and the page's frame rate (its requestAnimationFrame callbacks
//   over the same window; the count itself asks for every frame, in both engines alike);
// - idle PSS of the whole tree (bench/tree_pss.py), the median of SIGNED_IN_PSS_SAMPLES (default 5)
//   one second apart, after SIGNED_IN_SETTLE_SECONDS (default 10) signed in and the rest window.
//   The engines run one after the other: PSS splits shared pages among every process mapping them;
// - stop -> review, SIGNED_IN_ROUNDS times (default 5): a take of two seconds on the recording clock
//   (the test build's microphone; Chromium's fake one), then a click on the orb's stop; the page
//   times from the click to the review dialog in the DOM, and to the next animation frame after it
//   (as bench/crash-soak.mjs times its hand-over + frame). The stand-in transcribes and parses.
// The program runs through WebKitWebDriver as the native end-to-end tests drive it; Chromium is an
// app window (no tabs or address bar) of the same page size driven through playwright-core, with
// the browser tests' shell double standing in for the shell. Both sign in through the card.
// SIGNED_IN_ENGINES=program,chromium chooses what runs. Run through bench/signed-in.sh.
import { execFileSync } from 'node:child_process';
import { mkdtempSync, readFileSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { setTimeout as sleep } from 'node:timers/promises';
import { tsImport } from 'tsx/esm/api';
import { chromium } from 'playwright-core';

import { ProgramSession, buttonNamed, waitFor } from '../packages/desktop-win/e2e/native/webdriver.mjs';
import { BACKEND_PORT, PROGRAM } from '../packages/desktop-win/e2e/native/paths.mjs';
import { TICKS_PER_SECOND, cpuTicks, processTree } from './process-tree.mjs';

const root = new URL('../', import.meta.url);
const dist = new URL('build/e2e/dist/', root).pathname;
const treePss = new URL('tree_pss.py', import.meta.url).pathname;
const restSeconds = Number(process.env.SIGNED_IN_REST_SECONDS ?? 30);
const rounds = Number(process.env.SIGNED_IN_ROUNDS ?? 5);
const settleSeconds = Number(process.env.SIGNED_IN_SETTLE_SECONDS ?? 10);
const pssSamples = Number(process.env.SIGNED_IN_PSS_SAMPLES ?? 5);
const engines = (process.env.SIGNED_IN_ENGINES ?? 'program,chromium').split(',');

const EMAIL = 'signed.in.bench@example.com';
const PASSWORD = 'bench-signed-in-password';
const WINDOW = { width: 580, height: 720 }; // the signed-in layout's window
const AT_REST = 'Tap the orb to start';
const START = 'button[aria-label="Start recording"]';
const STOP = 'button[aria-label="Stop recording"]';
const DISCARD = { xpath: '//*[@role="dialog"][@aria-modal="true"]//button[normalize-space()="Discard"]' };
const TAKE_SECONDS = 2; // the clock's shortest take that is sent without the short-recording question

// Page scripts are WebDriver-style function bodies (arguments in `arguments`; an async one calls its
// last argument), so one text runs in both engines.
const SHOWS_TEXT = 'return document.body?.innerText.includes(arguments[0]) ?? false';
const CLOCK = `return document.querySelector('${STOP}')?.textContent.trim() ?? ''`;
const REVIEW_OPEN = `return [...document.querySelectorAll('[role="dialog"][aria-modal="true"]')].some(
  (dialog) => document.getElementById(dialog.getAttribute('aria-labelledby'))?.textContent.trim() === 'Review Task')`;
/** The finite animations (a panel sliding in) having ended: a control still moving may miss a click. */
const SETTLED = `const done = arguments[arguments.length - 1];
  const ending = document.getAnimations().filter((animation) => animation.effect?.getTiming().iterations !== Infinity);
  Promise.all(ending.map((animation) => animation.finished)).then(() => done(), () => done());`;
/** Counts animation frames for arguments[0] seconds. */
const COUNT_FRAMES = `const done = arguments[arguments.length - 1];
  const started = performance.now();
  const until = started + arguments[0] * 1000;
  let frames = 0;
  const tick = (now) => {
    if (now >= until) return done({ frames, seconds: (performance.now() - started) / 1000 });
    frames++;
    requestAnimationFrame(tick);
  };
  requestAnimationFrame(tick);`;
/**
 * Armed before the stop click: the click's time (a capture listener, ahead of the page's own), the
 * review dialog's arrival (a mutation observer: the dialog is portalled into the body) and the next
 * animation frame after it. The result waits in window.__signedInBench for the next script to read.
 */
const ARM_STOP_PROBE = `const isReview = () => { ${REVIEW_OPEN}; };
  window.__signedInBench = new Promise((resolve) => {
    let clicked;
    const onClick = (event) => {
      if (clicked === undefined && event.target instanceof Element && event.target.closest('${STOP}')) {
        clicked = performance.now();
      }
    };
    window.addEventListener('click', onClick, true);
    const observer = new MutationObserver(() => {
      if (clicked === undefined || !isReview()) return;
      const inDom = performance.now();
      observer.disconnect();
      window.removeEventListener('click', onClick, true);
      requestAnimationFrame(() => resolve({ domMs: inDom - clicked, frameMs: performance.now() - clicked }));
    });
    observer.observe(document.body, { childList: true, subtree: true });
    setTimeout(() => resolve({ error: clicked === undefined ? 'no click on stop' : 'no review within 180 s' }), 180000);
  });`;
const READ_STOP_PROBE = `const done = arguments[arguments.length - 1];
  window.__signedInBench.then(done, (error) => done({ error: String(error) }));`;

const median = (values) => {
  const sorted = [...values].sort((a, b) => a - b);
  const middle = Math.floor(sorted.length / 2);
  return sorted.length % 2 ? sorted[middle] : (sorted[middle - 1] + sorted[middle]) / 2;
};

/** The stand-in on the e2e build's port, answering the program's origin and the Chromium page's. */
async function startStandIn(pageOrigin) {
  const { AdminClient, SHELL_PAGE_ORIGIN, startLocalBackend } = await tsImport(
    '@quorvane/local-backend',
    import.meta.url,
  );
  // Other checkouts' test runs take the fixed port for a while; wait for it rather than fail at once.
  const deadline = Date.now() + 120000;
  for (;;) {
    try {
      const backend = await startLocalBackend({
        port: BACKEND_PORT,
        admin: true,
        corsOrigins: [SHELL_PAGE_ORIGIN, pageOrigin],
      });
      return { backend, admin: new AdminClient(backend.url) };
    } catch (error) {
      if (error.code !== 'EADDRINUSE' || Date.now() > deadline) throw error;
      await sleep(500);
    }
  }
}

/** The program through WebKitWebDriver, on the sign-in card. */
async function openProgram() {
  const session = await ProgramSession.start(PROGRAM);
  // The driver's default script limit (30 s) would end the rest window or a slow review.
  await session.request('POST', `/session/${session.id}/timeouts`, { script: (restSeconds + 200) * 1000 });
  await session.waitForSignInCard();
  return {
    name: 'program',
    rootPid: session.pid,
    run: (script, args) => session.execute(script, args),
    runAsync: (script, args) => session.executeAsync(script, args),
    click: (locator) => session.click(locator),
    type: (selector, text) => session.type(selector, text),
    close: () => session.stop(),
  };
}

/** Chromium's app window on the client with the shell double, on the sign-in card. */
async function openChromium(site) {
  const { shellDoubleScript } = await tsImport(
    '../packages/desktop-win/e2e/browser/harness/shellDouble.ts',
    import.meta.url,
  );
  const profile = mkdtempSync(join(tmpdir(), 'qv-bench-chromium-'));
  // An app window, as Playwright opens its own (a persistent context takes --app); its window shows on
  // the same X display as the program's, so both pay for putting their frames on the screen.
  const context = await chromium.launchPersistentContext(profile, {
    executablePath: process.env.QUORVANE_CHROMIUM ?? '/usr/bin/chromium',
    headless: false,
    viewport: null,
    permissions: ['microphone'],
    args: [
      '--no-sandbox',
      '--disable-gpu',
      '--no-first-run',
      '--disable-background-networking',
      '--use-fake-device-for-media-stream',
      '--use-fake-ui-for-media-stream',
      '--app=data:text/html,',
      `--window-size=${WINDOW.width},${WINDOW.height}`,
    ],
  });
  try {
    context.setDefaultTimeout(120000);
    // No recorder function: the bench keeps no log of the page's shell calls.
    await context.addInitScript({ content: await shellDoubleScript({ session: null, recorder: 'noShellCallLog' }) });
    const [page] = context.pages();
    // The app window's own title bar takes from its height: the page gets the program's size.
    const cdp = await context.newCDPSession(page);
    const { windowId } = await cdp.send('Browser.getWindowForTarget');
    const chrome = await page.evaluate('outerHeight - innerHeight');
    await cdp.send('Browser.setWindowBounds', {
      windowId,
      bounds: { width: WINDOW.width, height: WINDOW.height + chrome },
    });
    await cdp.detach();
    await page.goto(`${site.origin}/`);
    await page.waitForSelector('#auth-email');
    // Playwright starts the browser as a child of this process; the browser process is the tree's root.
    const rootPid = processTree(process.pid).find((pid) => {
      try {
        const line = readFileSync(`/proc/${pid}/cmdline`, 'utf8');
        return line.includes(`--user-data-dir=${profile}`) && !line.includes('--type=');
      } catch {
        return false;
      }
    });
    if (!rootPid) throw new Error("Chromium's browser process not found");
    return {
      name: 'chromium',
      rootPid,
      run: (script, args = []) => page.evaluate(([body, list]) => new Function(body)(...list), [script, args]),
      runAsync: (script, args = []) =>
        page.evaluate(([body, list]) => new Promise((resolve) => new Function(body)(...list, resolve)), [script, args]),
      click: (locator) => page.click(typeof locator === 'string' ? locator : `xpath=${locator.xpath}`),
      type: (selector, text) => page.fill(selector, text),
      async close() {
        await context.close();
        rmSync(profile, { recursive: true, force: true, maxRetries: 20, retryDelay: 50 });
      },
    };
  } catch (error) {
    await context.close();
    rmSync(profile, { recursive: true, force: true });
    throw error;
  }
}

/** Signs in through the card and waits for the capture view ready to record, settled. */
async function signIn(engine) {
  await engine.type('#auth-email', EMAIL);
  await engine.type('#auth-password', PASSWORD);
  await engine.click(buttonNamed('Welcome Back'));
  await waitFor(() => engine.run(SHOWS_TEXT, [AT_REST]), { what: 'the capture view', timeoutMs: 120000 });
  await engine.runAsync(SETTLED);
}

/** CPU of the tree and the page's frame rate over the rest window. */
async function atRest(engine) {
  const before = cpuTicks(engine.rootPid);
  const started = process.hrtime.bigint();
  const { frames, seconds } = await engine.runAsync(COUNT_FRAMES, [restSeconds]);
  const wall = Number(process.hrtime.bigint() - started) / 1e9;
  let used = 0;
  for (const [member, ticks] of cpuTicks(engine.rootPid)) used += ticks - (before.get(member) ?? 0);
  return { cpu: (100 * used) / TICKS_PER_SECOND / wall, fps: frames / seconds };
}

/** Median PSS of the tree (MB), as the kernel counts it and split within the tree only. */
async function idlePss(engine) {
  const kernel = [];
  const alone = [];
  for (let sample = 0; sample < pssSamples; sample++) {
    if (sample > 0) await sleep(1000);
    const [, kb, kbAlone] = execFileSync('python3', [treePss, String(engine.rootPid)], { encoding: 'utf8' })
      .trim()
      .split(' ');
    kernel.push(Number(kb) / 1024);
    if (kbAlone !== '-') alone.push(Number(kbAlone) / 1024);
  }
  return { pss: median(kernel), pssAlone: alone.length ? median(alone) : NaN };
}

/** One take, the stop click timed in the page, and the review discarded again. */
async function stopToReview(engine) {
  await waitFor(() => engine.run(`return document.querySelector('${START}')?.disabled === false`), {
    what: 'the orb ready to record',
  });
  await engine.click(START);
  await waitFor(
    async () => {
      const [minutes, seconds] = String(await engine.run(CLOCK))
        .split(':')
        .map(Number);
      return minutes * 60 + seconds >= TAKE_SECONDS;
    },
    { what: `${TAKE_SECONDS} s on the recording clock` },
  );
  await engine.run(ARM_STOP_PROBE);
  await engine.click(STOP);
  const times = await engine.runAsync(READ_STOP_PROBE);
  if (times.error) throw new Error(`${engine.name}: ${times.error}`);
  await engine.runAsync(SETTLED);
  await engine.click(DISCARD);
  await waitFor(async () => !(await engine.run(REVIEW_OPEN)) && (await engine.run(SHOWS_TEXT, [AT_REST])), {
    what: 'the capture view again',
  });
  await sleep(1000); // past the closed dialog's click guard
  return times;
}

async function measure(engine) {
  await signIn(engine);
  await sleep(settleSeconds * 1000);
  const rest = await atRest(engine);
  const memory = await idlePss(engine);
  const dom = [];
  const frame = [];
  for (let round = 0; round < rounds; round++) {
    const times = await stopToReview(engine);
    dom.push(times.domMs);
    frame.push(times.frameMs);
  }
  const result = { ...rest, ...memory, domMs: median(dom), frameMs: median(frame) };
  const fixed = (value) => (Number.isFinite(value) ? value.toFixed(1) : '-');
  console.log(
    `${engine.name.padEnd(8)} at rest ${fixed(result.cpu)} % of one core, ${fixed(result.fps)} fps; ` +
      `PSS ${fixed(result.pss)} MB (alone ${fixed(result.pssAlone)}); stop -> review in the DOM ` +
      `${dom.map(fixed).join(', ')} ms, drawn ${frame.map(fixed).join(', ')} ms`,
  );
  return result;
}

/** Opens the engine, measures it and ends it, whatever happens. */
async function run(open) {
  const engine = await open();
  try {
    return await measure(engine);
  } finally {
    await engine.close();
  }
}

function table(results) {
  const rows = [
    ['CPU at rest, % of one core', 'cpu'],
    ['frame rate at rest, fps', 'fps'],
    ['idle PSS, MB', 'pss'],
    ['idle PSS alone, MB', 'pssAlone'],
    ['stop -> review in DOM, ms', 'domMs'],
    ['stop -> review drawn, ms', 'frameMs'],
  ];
  const cell = (value, digits = 1) => (Number.isFinite(value) ? value.toFixed(digits) : '-');
  const { program, chromium: browser } = results;
  console.log(`\n${'signed in'.padEnd(28)}${'program'.padStart(10)}${'chromium'.padStart(10)}${'ratio'.padStart(8)}`);
  for (const [label, key] of rows) {
    const ratio = program && browser ? program[key] / browser[key] : NaN;
    console.log(
      `${label.padEnd(28)}${cell(program?.[key]).padStart(10)}${cell(browser?.[key]).padStart(10)}` +
        `${cell(ratio, 2).padStart(8)}`,
    );
  }
  console.log(
    `(ratio: program / chromium; rest ${restSeconds} s, PSS median of ${pssSamples}, stop -> review median of ${rounds};` +
      ` PSS alone: pages split only within the tree)`,
  );
}

console.log(
  `signed-in bench: rest ${restSeconds} s after ${settleSeconds} s settled, ${rounds} takes of ${TAKE_SECONDS} s; ` +
    'targets against Chromium: CPU at rest <= 1.0x at the display rate, stop -> review drawn <= 1.5x, idle PSS <= 0.65x',
);
const { serveDirectory } = await tsImport(
  '../packages/desktop-win/e2e/browser/harness/staticServer.ts',
  import.meta.url,
);
const site = await serveDirectory(dist);
const { backend, admin } = await startStandIn(site.origin);
const results = {};
try {
  await admin.seedUser({ email: EMAIL, password: PASSWORD });
  // A connected tool with a destination: the orb records only towards one.
  await admin.seedIntegration({
    email: EMAIL,
    type: 'ASANA',
    connected: true,
    savedResources: [{ externalResourceId: '1201', name: 'Marketing Launch' }],
  });
  if (engines.includes('program')) results.program = await run(openProgram);
  if (engines.includes('chromium')) results.chromium = await run(() => openChromium(site));
  table(results);
} finally {
  await backend.close();
  await site.close();
}
