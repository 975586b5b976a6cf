// The recording orb's frame rate and CPU cost while "recording" with synthetic levels that change
// every frame, on the e2e build's orb bench page: in Chromium (a window on the same X display,
// software rendering) and in the real program (WebKitGTK, driven through WebKitWebDriver). CPU is
// the user + system time of the whole process tree (browser, renderer/web process, GPU/compositor,
// network) over the window, as a share of one core. Run through bench/orb.sh.
import { readFileSync } from 'node:fs';
import { tsImport } from 'tsx/esm/api';
import { chromium } from 'playwright-core';

import { TICKS_PER_SECOND, cpuTicks } from './process-tree.mjs';

const root = new URL('../', import.meta.url);
const dist = new URL('build/e2e/dist/', root).pathname;
const seconds = Number(process.env.ORB_BENCH_SECONDS ?? 10);
const states = (process.env.ORB_BENCH_STATES ?? 'recording,idle').split(',');
const engines = (process.env.ORB_BENCH_ENGINES ?? 'chromium,program').split(',');

/** A process's program name, with Chromium's process type. */
function processName(pid) {
  try {
    const args = readFileSync(`/proc/${pid}/cmdline`, 'utf8').split('\0');
    const type = args.find((arg) => arg.startsWith('--type='));
    return `${args[0].split('/').at(-1)}${type ? ` ${type.slice(7)}` : ''} (${pid})`;
  } catch {
    return `ended (${pid})`;
  }
}

/** Runs `measure` (the page's own frame count) while sampling the tree's CPU. */
async function measureWith(pid, measure) {
  const before = cpuTicks(pid);
  const started = process.hrtime.bigint();
  const frames = await measure();
  const wall = Number(process.hrtime.bigint() - started) / 1e9;
  const after = cpuTicks(pid);
  let used = 0;
  for (const [member, ticks] of after) {
    const share = ticks - (before.get(member) ?? 0);
    used += share;
    if (process.env.ORB_BENCH_VERBOSE) console.log(`    ${processName(member)}: ${share / wall} %`);
  }
  return { ...frames, cpuPercentOfOneCore: (100 * used) / TICKS_PER_SECOND / wall, processes: after.size };
}

function report(engine, state, result) {
  const round = (value) => Math.round(value * 10) / 10;
  console.log(
    `${engine.padEnd(8)} ${state.padEnd(10)} ${round(result.fps)} fps, frame mean ${round(result.meanFrameMs)} ms, ` +
      `p95 ${round(result.p95FrameMs)} ms, max ${round(result.maxFrameMs)} ms; ` +
      `CPU ${round(result.cpuPercentOfOneCore)} % of one core over ${result.processes} processes`,
  );
}

async function inChromium() {
  const { serveDirectory } = await tsImport(
    '../packages/desktop-win/e2e/browser/harness/staticServer.ts',
    import.meta.url,
  );
  const site = await serveDirectory(dist);
  // A browser server, so its process (the root of the tree to sample) is known. Its window shows on
  // the same X display as the program's, so both pay for putting their frames on the screen.
  const server = await chromium.launchServer({
    executablePath: process.env.QUORVANE_CHROMIUM ?? '/usr/bin/chromium',
    headless: false,
    args: ['--no-sandbox', '--disable-gpu', '--no-first-run', '--disable-background-networking'],
  });
  const browser = await chromium.connect(server.wsEndpoint());
  try {
    for (const state of states) {
      const page = await browser.newPage({ viewport: { width: 480, height: 480 } });
      await page.goto(`${site.origin}/e2e/orb/page/index.html?state=${state}`);
      await page.waitForFunction(() => globalThis.orbBench !== undefined);
      await page.waitForTimeout(1000); // past the first frames and the style sheet's fonts
      const measure = () => page.evaluate((length) => globalThis.orbBench.measure(length), seconds);
      report('chromium', state, await measureWith(server.process().pid, measure));
      await page.close();
    }
  } finally {
    await browser.close();
    await server.close();
    await site.close();
  }
}

async function inProgram() {
  const { ProgramSession } = await import('../packages/desktop-win/e2e/native/webdriver.mjs');
  const { PROGRAM } = await import('../packages/desktop-win/e2e/native/paths.mjs');
  // ORB_BENCH_PROGRAM_ENV adds variables to the program's environment (JSON), e.g. WebKit's own switches.
  const session = await ProgramSession.start(PROGRAM, { env: JSON.parse(process.env.ORB_BENCH_PROGRAM_ENV ?? '{}') });
  try {
    // The driver's default script limit (30 s) would end a long measurement.
    await session.request('POST', `/session/${session.id}/timeouts`, { script: (seconds + 30) * 1000 });
    for (const state of states) {
      await session.navigate(`app://localhost/e2e/orb/page/index.html?state=${state}`);
      if ((await session.execute('return document.title')) !== 'Orb bench') {
        throw new Error('the program carries no orb bench page: build it with scripts/build.sh --e2e');
      }
      await new Promise((resolve) => setTimeout(resolve, 1000));
      const result = await measureWith(session.pid, () =>
        session.executeAsync(
          `const done = arguments[arguments.length - 1];
           window.orbBench.measure(arguments[0]).then(done, (error) => done({ error: String(error) }));`,
          [seconds],
        ),
      );
      if (result.error) throw new Error(result.error);
      report('program', state, result);
    }
  } finally {
    await session.stop();
  }
}

console.log(`orb bench: ${seconds} s per run; target: the display's rate with under 10 % of one core`);
if (engines.includes('chromium')) await inChromium();
if (engines.includes('program')) await inProgram();
