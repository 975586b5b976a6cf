// Frame rate of the HUD's animations in the real program (the test build, driven through
// WebKitWebDriver): the disc as it looks while recording, its halo following a level that changes
// every frame as the live analysis makes it, the logo's glow and a spinner, all with the client's
// own style classes. Frames are counted with requestAnimationFrame over a few seconds, in the compact
// HUD window and in the full layout. Prints frames per second and the slowest frames.
//   scripts/with-display.sh node bench/frame-rate.mjs [seconds, default 5]
// QV_PROGRAM names another program; WebKit's environment switches (WEBKIT_DISABLE_COMPOSITING_MODE=1)
// reach the program. Starts no backend: the signed-out client needs none.

import { PROGRAM } from '../packages/desktop-win/e2e/native/paths.mjs';
import { ProgramSession, waitFor } from '../packages/desktop-win/e2e/native/webdriver.mjs';

const seconds = Number(process.argv[2] ?? 5);
if (!(seconds > 0 && seconds <= 60)) throw new Error('seconds: a number from 0 to 60');

/** Puts the probe over the page, counts frames for `seconds`, removes it; answers the intervals. */
const PROBE = `
  const [seconds, done] = arguments;
  const probe = document.createElement('div');
  probe.style.cssText = 'position:fixed;inset:0;z-index:2147483647;display:flex;align-items:center;justify-content:center';
  probe.innerHTML = \`
    <div class="relative h-[140px] w-[140px]">
      <div class="hud-halo"></div>
      <div data-state="recording" class="hud-disc absolute inset-0 flex items-center justify-center rounded-full">
        <button type="button" data-recording class="hud-orb flex h-20 w-20 flex-col items-center justify-center gap-1.5 rounded-full">
          <img src="/logo-transparent.png" alt="" width="32" height="32" class="quorvane-mic-glow h-8 w-8">
        </button>
      </div>
      <span class="absolute top-2 right-2 inline-block h-4 w-4 animate-spin rounded-full border-2 border-t-transparent"></span>
      <span class="absolute top-2 left-2 h-1.5 w-1.5 animate-pulse rounded-full bg-amber-400"></span>
    </div>\`;
  document.body.append(probe);
  const halo = probe.querySelector('.hud-halo');
  const times = [];
  const start = performance.now();
  const frame = (now) => {
    times.push(now);
    // As the HUD's halo follows the live level (see haloStyle in MiniHUD).
    const level = 0.5 + 0.5 * Math.sin(now / 150);
    const glow = 0.3 + 0.5 * level;
    halo.style.background = \`radial-gradient(rgba(168,85,247,\${glow}) 0%, rgba(124,58,237,\${glow * 0.5}) 50%, transparent 70%)\`;
    halo.style.transform = \`scale(\${1 + 0.15 * level})\`;
    halo.style.filter = 'blur(15px)';
    if (now - start < seconds * 1000) {
      requestAnimationFrame(frame);
    } else {
      probe.remove();
      done(times.slice(1).map((time, i) => time - times[i]));
    }
  };
  requestAnimationFrame(frame);
`;

function summary(intervals) {
  const sorted = [...intervals].sort((a, b) => a - b);
  const total = intervals.reduce((sum, interval) => sum + interval, 0);
  const at = (share) => sorted[Math.min(sorted.length - 1, Math.floor(share * sorted.length))];
  return {
    fps: ((intervals.length * 1000) / total).toFixed(1),
    median: at(0.5).toFixed(1),
    p95: at(0.95).toFixed(1),
    worst: sorted[sorted.length - 1].toFixed(1),
  };
}

function invoke(session, cmd) {
  return session.executeAsync(
    `const done = arguments[arguments.length - 1];
     window.__QUORVANE__.invoke(arguments[0]).then(() => done(null), (error) => done(String(error)));`,
    [cmd],
  );
}

async function measure(session, layout) {
  // One unmeasured second first: the switch settles and one-off work (shader compilation) is done.
  await session.executeAsync(PROBE, [1]);
  const intervals = await session.executeAsync(PROBE, [seconds]);
  const { fps, median, p95, worst } = summary(intervals);
  console.log(
    `${layout.padEnd(12)} ${fps.padStart(6)} fps   frame ms: median ${median}, 95th percentile ${p95}, worst ${worst}`,
  );
}

const session = await ProgramSession.start(PROGRAM);
try {
  await waitFor(() => session.execute("return document.getElementById('root')?.childElementCount > 0"), {
    what: 'the web client',
  });
  console.log(
    `compositing ${process.env.WEBKIT_DISABLE_COMPOSITING_MODE === '1' ? 'off (environment)' : 'as built'}; ${seconds}s each`,
  );
  await measure(session, 'full layout');
  const failure = await invoke(session, 'switch_to_mini_hud');
  if (failure) throw new Error(`switch_to_mini_hud: ${failure}`);
  await measure(session, 'HUD');
} finally {
  await session.stop();
}
