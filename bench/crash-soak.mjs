// The web process under load, in the real program and in Chromium in one run: the orb switched
// through its states (SOAK_ORB_ROUNDS, default 500, one every SOAK_ORB_MS, default 300 ms), then
// takes with the client's recorder on the recorder probe page (SOAK_TAKES, default 200, of
// SOAK_TAKE_SECONDS, default 0.3 s, from the test build's microphone or Chromium's fake one).
// Reports the web process's ends (the program's own "web process ended" line, and new dmesg traps
// naming WebKit; Chromium's page crash events), the first take's start and every take's stop ->
// hand-over (+ one frame) times, and the recording process's threads, descriptors and PSS after 20
// takes and after all of them, each as the takes left it and again after a collection the page
// provokes (the same garbage in both engines). SOAK_ENGINES=program,chromium chooses what runs.
// SOAK_MICROPHONE=speaking records the program from a microphone someone speaks into (WebKitGTK's own
// capture path from a private PulseAudio server, as the capture road test does) instead of WebKit's
// mock device; Chromium always records its fake device. Run through bench/crash-soak.sh.
import { execFileSync } from 'node:child_process';
import { mkdtempSync, readFileSync, readdirSync, readlinkSync, rmSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { setTimeout as sleep } from 'node:timers/promises';
import { tsImport } from 'tsx/esm/api';
import { chromium } from 'playwright-core';

import { processTree } from './process-tree.mjs';

const root = new URL('../', import.meta.url);
const dist = new URL('build/e2e/dist/', root).pathname;
const orbRounds = Number(process.env.SOAK_ORB_ROUNDS ?? 500);
const orbMs = Number(process.env.SOAK_ORB_MS ?? 300);
const takes = Number(process.env.SOAK_TAKES ?? 200);
const takeSeconds = Number(process.env.SOAK_TAKE_SECONDS ?? 0.3);
const engines = (process.env.SOAK_ENGINES ?? 'program,chromium').split(',');
const microphone = process.env.SOAK_MICROPHONE ?? 'mock';
const ORB_STATES = ['idle', 'recording', 'processing'];
// The footprint is read after this take (and after the last): SOAK_SAMPLES=20,60,100 shows the slope.
const EARLY_SAMPLES = (process.env.SOAK_SAMPLES ?? '20').split(',').map(Number);
/** Where each reading's /proc/<pid>/smaps is copied, to tell which mappings grew (unset: nowhere). */
const smapsFolder = process.env.SOAK_SMAPS_DIR;

function commandLine(pid) {
  try {
    return readFileSync(`/proc/${pid}/cmdline`, 'utf8').split('\0');
  } catch {
    return [];
  }
}

/** Threads, open descriptors, PSS and its anonymous part (MB) of one process. */
function footprint(pid) {
  const threads = Number(readFileSync(`/proc/${pid}/status`, 'utf8').match(/Threads:\s+(\d+)/)[1]);
  const fds = readdirSync(`/proc/${pid}/fd`).filter((fd) => {
    try {
      return readlinkSync(`/proc/${pid}/fd/${fd}`) !== '';
    } catch {
      return false;
    }
  }).length;
  const rollup = readFileSync(`/proc/${pid}/smaps_rollup`, 'utf8');
  const megabytes = (field) =>
    Math.round(Number(rollup.match(new RegExp(`^${field}:\\s+(\\d+)`, 'm'))[1]) / 102.4) / 10;
  // The anonymous part is the process's own: the rest is shared libraries and files, whose share
  // moves with whatever else maps them (another WebKit program on the machine).
  return { threads, fds, pssMB: megabytes('Pss'), anonMB: megabytes('Pss_Anon') };
}

/** The process that runs the page: WebKit's web process, or Chromium's largest renderer. */
function pageProcess(rootPid, engine) {
  const candidates = processTree(rootPid).filter((pid) => {
    // Chromium rewrites its children's command lines into one string: search the whole line.
    const line = commandLine(pid).join(' ');
    return engine === 'program'
      ? (commandLine(pid)[0] ?? '').endsWith('WebKitWebProcess')
      : line.includes('--type=renderer') && !line.includes('--extension-process');
  });
  const sized = candidates.map((pid) => ({ pid, pss: footprint(pid).pssMB })).sort((a, b) => b.pss - a.pss);
  return sized[0]?.pid;
}

function webkitTraps() {
  try {
    return execFileSync('dmesg', { encoding: 'utf8' })
      .split('\n')
      .filter((line) => /libwebkit2gtk|WebKitWebProces/.test(line)).length;
  } catch {
    return NaN; // dmesg not readable here
  }
}

/**
 * Runs in the page: short-lived objects, about 40 MB in all, with pauses for the collector, so both
 * engines collect without a switch only one of them has (neither exposes gc() to a page).
 */
async function makeGarbage() {
  const churn = () => {
    const held = [];
    for (let i = 0; i < 100_000; i++) held.push({ i, pair: [i, i] });
    return held.length;
  };
  for (let round = 0; round < 8; round++) {
    churn();
    await new Promise((resolve) => setTimeout(resolve, 50));
  }
}

const median = (values) => [...values].sort((a, b) => a - b)[Math.floor(values.length / 2)];
const round = (value) => Math.round(value * 10) / 10;

/** The soak on one engine; `page` runs a function body in the page (async: it calls its last argument). */
async function soak(engine, { open, run, runAsync, ends, rootPid, recorderLog = () => [] }) {
  // The orb, switched through its states; a page that dies comes back (reload) and the rounds go on.
  await open('e2e/orb/page/index.html?state=idle');
  for (let round = 0; round < orbRounds; round++) {
    try {
      await run('window.orbBench.setState(arguments[0])', [ORB_STATES[round % ORB_STATES.length]]);
    } catch {
      await sleep(1000);
      await open('e2e/orb/page/index.html?state=idle').catch(() => undefined);
    }
    await sleep(orbMs);
  }
  const orbEnds = ends();

  // The first take of a fresh page without and with the capture path prepared, then the takes.
  const timed = (seconds) =>
    runAsync(
      `const done = arguments[arguments.length - 1];
       window.recorderProbe.timedTake(arguments[0]).then(done, (error) => done({ error: String(error) }));`,
      [seconds],
    );
  await open('e2e/recorder/page/index.html');
  const cold = await timed(takeSeconds);
  await open('e2e/recorder/page/index.html');
  await runAsync('const done = arguments[arguments.length - 1]; window.recorderProbe.prepare().then(done, done);');
  await sleep(500);
  const warm = await timed(takeSeconds);
  // The footprint as the takes left it, then after a collection the page provoked: what a take
  // leaves for the collector (a stopped microphone's objects) is then told from what it keeps.
  const sample = async (take) => {
    await sleep(5000);
    const left = footprint(pageProcess(rootPid, engine));
    await runAsync(`const done = arguments[arguments.length - 1]; (${makeGarbage})().then(done, done);`);
    // The collector runs when it chooses, so one reading may come before or after it: the lowest
    // of a reading a second for ten seconds is what the page keeps.
    let collected;
    for (let reading = 0; reading < 10; reading++) {
      await sleep(1000);
      const now = footprint(pageProcess(rootPid, engine));
      if (!collected || now.anonMB < collected.anonMB) collected = now;
    }
    if (smapsFolder) {
      const pid = pageProcess(rootPid, engine);
      writeFileSync(join(smapsFolder, `${engine}-${take}.smaps`), readFileSync(`/proc/${pid}/smaps`));
    }
    return { left, collected };
  };
  const handovers = [];
  const early = [];
  let failed = 0;
  for (let take = 1; take <= takes; take++) {
    const times = await timed(takeSeconds).catch((error) => ({ error: String(error) }));
    if (!times.error) handovers.push(times.handoverMs);
    else if (failed++ === 0) {
      console.log(`${engine.padEnd(8)} the first failed take (${take}): ${times.error}`);
      for (const line of recorderLog()) console.log(`${engine.padEnd(8)}   ${line}`);
    }
    if (EARLY_SAMPLES.includes(take) && take < takes) early.push([take, await sample(take)]);
  }
  const late = await sample(takes);
  const takeEnds = ends() - orbEnds;

  console.log(
    `${engine.padEnd(8)} web process ends: ${orbEnds} in ${orbRounds} orb rounds, ${takeEnds} in ${takes} takes` +
      (failed ? ` (${failed} takes failed)` : ''),
  );
  console.log(
    `${engine.padEnd(8)} first take start: ${round(cold.startMs)} ms cold, ${round(warm.startMs)} ms prepared; ` +
      `stop -> hand-over + frame: median ${round(median(handovers))} ms, max ${round(Math.max(...handovers))} ms`,
  );
  // A short soak (SOAK_TAKES below the early samples) has only the late footprint.
  const describe = (at) => `${at.threads} threads, ${at.fds} fds, ${at.pssMB} MB PSS (${at.anonMB} MB anonymous)`;
  for (const [when, label] of [
    ['left', ''],
    ['collected', 'after a collection, '],
  ]) {
    const before = early.map(([take, at]) => `after ${take} takes: ${describe(at[when])}; `).join('');
    console.log(`${engine.padEnd(8)} ${label}${before}after ${takes}: ${describe(late[when])}`);
  }
}

async function inProgram() {
  const { ProgramSession } = await import('../packages/desktop-win/e2e/native/webdriver.mjs');
  const { PROGRAM } = await import('../packages/desktop-win/e2e/native/paths.mjs');
  let env = JSON.parse(process.env.SOAK_PROGRAM_ENV ?? '{}');
  let speaking;
  const folder = mkdtempSync(join(tmpdir(), 'qv-soak-'));
  if (microphone === 'speaking') {
    const { startSpeakingMicrophone } = await import('../packages/desktop-win/e2e/native/speaking-microphone.mjs');
    speaking = await startSpeakingMicrophone(join(folder, 'sound'), 'Remind me to buy oat milk on the way home');
    env = { ...env, QUORVANE_SYSTEM_MICROPHONE: '1', ...speaking.env };
  }
  const session = await ProgramSession.start(PROGRAM, { env }).catch(async (error) => {
    await speaking?.stop();
    rmSync(folder, { recursive: true, force: true });
    throw error;
  });
  const trapsBefore = webkitTraps();
  try {
    const open = async (path) => {
      await session.navigate(`app://localhost/${path}`);
      const global = path.includes('orb') ? 'orbBench' : 'recorderProbe';
      const { waitFor } = await import('../packages/desktop-win/e2e/native/webdriver.mjs');
      await waitFor(() => session.execute(`return window.${global} !== undefined`), { what: global, timeoutMs: 30000 });
    };
    const ended = () => (session.stderr() + session.stdout()).split('the web process ended').length - 1;
    await soak('program', {
      open,
      run: (script, args) => session.execute(script, args),
      runAsync: (script, args) => session.executeAsync(script, args),
      ends: ended,
      rootPid: session.pid,
      // The page's console reaches the output with QUORVANE_LOG=debug (SOAK_PROGRAM_ENV).
      recorderLog: () =>
        (session.stderr() + session.stdout()).split('\n').filter((line) => line.includes('[recorder]')),
    });
    console.log(`program  dmesg traps naming WebKit during the run: ${webkitTraps() - trapsBefore}`);
  } finally {
    await session.stop();
    await speaking?.stop();
    rmSync(folder, { recursive: true, force: true });
  }
}

async function inChromium() {
  const { serveDirectory } = await tsImport(
    '../packages/desktop-win/e2e/browser/harness/staticServer.ts',
    import.meta.url,
  );
  const site = await serveDirectory(dist);
  // Its window shows on the same X display as the program's, so the frame after the hand-over is
  // put on the screen in both (a headless page draws its frames without waiting for the display).
  const server = await chromium.launchServer({
    executablePath: process.env.QUORVANE_CHROMIUM ?? '/usr/bin/chromium',
    headless: false,
    args: [
      '--no-sandbox',
      '--disable-gpu',
      '--no-first-run',
      '--use-fake-device-for-media-stream',
      '--use-fake-ui-for-media-stream',
    ],
  });
  const browser = await chromium.connect(server.wsEndpoint());
  const context = await browser.newContext({ permissions: ['microphone'] });
  let page = await context.newPage();
  let crashes = 0;
  const watch = (target) => target.on('crash', () => crashes++);
  watch(page);
  try {
    const open = async (path) => {
      if (page.isClosed()) {
        page = await context.newPage();
        watch(page);
      }
      await page.goto(`${site.origin}/${path}`);
      const global = path.includes('orb') ? 'orbBench' : 'recorderProbe';
      await page.waitForFunction((name) => globalThis[name] !== undefined, global);
    };
    // WebDriver-style bodies: the arguments come as `arguments`, and an async body calls its last one.
    const run = (script, args = []) => page.evaluate(([body, list]) => new Function(body)(...list), [script, args]);
    const runAsync = (script, args = []) =>
      page.evaluate(([body, list]) => new Promise((resolve) => new Function(body)(...list, resolve)), [script, args]);
    await soak('chromium', { open, run, runAsync, ends: () => crashes, rootPid: server.process().pid });
  } finally {
    await browser.close();
    await server.close();
    await site.close();
  }
}

console.log(
  `crash soak: ${orbRounds} orb rounds of ${orbMs} ms, ${takes} takes of ${takeSeconds} s, ` +
    `the program's microphone: ${microphone}; target: no web process ends`,
);
if (engines.includes('program')) await inProgram();
if (engines.includes('chromium')) await inChromium();
