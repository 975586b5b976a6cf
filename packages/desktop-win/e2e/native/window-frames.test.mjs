// What the screen shows of the real program frame by frame (about every 50 ms) through a start, a
// sign-in, a round trip to the HUD and a sign-out: nothing of the window before the page has drawn,
// and then only what the page draws, never a slab (the window's grey or black, or a square panel)
// at a corner where the page draws round ones or nothing. On a plain X server and under a
// compositor (xcompmgr). Faulty frames go to build/e2e-artifacts/window-frames-*/ as PNGs.
//   scripts/with-display.sh node packages/desktop-win/e2e/native/run.mjs window-frames.test.mjs
// With QV_KEEP_FRAMES=all every frame is kept, with QV_KEEP_FRAMES=<step> ("into the HUD", say) a
// step's, to look at a transition frame by frame.

import assert from 'node:assert/strict';
import { execFile, execFileSync, spawn, spawnSync } from 'node:child_process';
import { mkdirSync, mkdtempSync, rmSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { after, before, test } from 'node:test';
import { promisify } from 'node:util';

import { adminClient } from './backend.mjs';
import { windowsOf, workArea } from './desktop-hosts.mjs';
import { ARTIFACTS_DIR, PROGRAM } from './paths.mjs';
import { ProgramSession, buttonNamed, waitFor } from './webdriver.mjs';

const run = promisify(execFile);
// A desktop colour no panel of the client paints, so a see-through pixel is told from a drawn one.
const BACKDROP = [46, 139, 87];
const EMAIL = 'frames@example.com';
const PASSWORD = 'correct-horse-battery';

let scratch;
let compositor;

/** Pixels of the screen in `region`, as X shows them (a compositor's picture included). */
async function grab(region) {
  const { stdout } = await run(
    'import',
    ['-window', 'root', '-crop', `${region.width}x${region.height}+${region.x}+${region.y}`, '-depth', '8', 'rgb:-'],
    { encoding: 'buffer', maxBuffer: 64 * 1024 * 1024 },
  );
  return stdout;
}

// A small Xlib client (python3, ctypes) reading the screen's pixels in a region every 50 ms: each
// frame an 8-byte time in ms, then the region's pixels as RGB. ImageMagick takes 100 ms and more a shot.
const GRABBER = `
import ctypes, sys, time
x, y, w, h = (int(v) for v in sys.argv[1:5])
xlib = ctypes.cdll.LoadLibrary('libX11.so.6')
xlib.XOpenDisplay.restype = ctypes.c_void_p
xlib.XDefaultRootWindow.restype = ctypes.c_ulong
xlib.XDefaultRootWindow.argtypes = [ctypes.c_void_p]
class XImage(ctypes.Structure):
    _fields_ = [('width', ctypes.c_int), ('height', ctypes.c_int), ('xoffset', ctypes.c_int), ('format', ctypes.c_int),
                ('data', ctypes.c_void_p), ('byte_order', ctypes.c_int), ('bitmap_unit', ctypes.c_int),
                ('bitmap_bit_order', ctypes.c_int), ('bitmap_pad', ctypes.c_int), ('depth', ctypes.c_int),
                ('bytes_per_line', ctypes.c_int), ('bits_per_pixel', ctypes.c_int)]
xlib.XGetImage.restype = ctypes.POINTER(XImage)
xlib.XGetImage.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_int, ctypes.c_int, ctypes.c_uint, ctypes.c_uint,
                           ctypes.c_ulong, ctypes.c_int]
xlib.XFree.argtypes = [ctypes.c_void_p]
display = xlib.XOpenDisplay(None)
root = xlib.XDefaultRootWindow(display)
out = sys.stdout.buffer
while True:
    at = time.time()
    image = xlib.XGetImage(display, root, x, y, w, h, 0xffffffff, 2)
    data = ctypes.string_at(image.contents.data, image.contents.bytes_per_line * h)
    if image.contents.bytes_per_line != w * 4:
        data = b''.join(data[r * image.contents.bytes_per_line:r * image.contents.bytes_per_line + w * 4] for r in range(h))
    rgb = bytearray(w * h * 3)
    rgb[0::3], rgb[1::3], rgb[2::3] = data[2::4], data[1::4], data[0::4]
    xlib.XFree(image.contents.data)
    xlib.XFree(image)
    out.write(('%.3f' % (at * 1000)).encode().ljust(32) + bytes(rgb))
    out.flush()
    time.sleep(max(0, 0.05 - (time.time() - at)))
`;

/**
 * Grabs `region` about every 50 ms and hands each frame ({at, raw}) to `onFrame` as it comes; the
 * returned stop() ends the grabbing once the frames so far are handed over.
 */
function startGrabbing(region, onFrame) {
  const size = 32 + region.width * region.height * 3;
  const child = spawn('python3', ['-c', GRABBER, region.x, region.y, region.width, region.height], {
    stdio: ['ignore', 'pipe', 'inherit'],
  });
  // Frames are megabytes: the pipe's pieces are joined once a whole frame is there.
  let pieces = [];
  let length = 0;
  child.stdout.on('data', (chunk) => {
    pieces.push(chunk);
    length += chunk.length;
    while (length >= size) {
      const joined = Buffer.concat(pieces, length);
      const at = Number.parseFloat(joined.subarray(0, 32).toString().trim());
      onFrame({ at, raw: joined.subarray(32, size) });
      pieces = [joined.subarray(size)];
      length -= size;
    }
  });
  const ended = new Promise((resolve) => child.once('exit', resolve));
  return async () => {
    child.kill();
    await ended;
  };
}

function savePng(raw, region, file) {
  execFileSync('convert', ['-size', `${region.width}x${region.height}`, '-depth', '8', 'rgb:-', file], { input: raw });
}

/**
 * The window's rectangles on the way: it maps at its configured size (600 x 820) and the page gives
 * it the layout's (580 x 720), both centred; the HUD (150 x 150) sits near the work area's
 * bottom-right corner, and on the way back the layout takes its size there before it is centred.
 * (The HUD's size where the layout was, on the way in, lies over the layout's top-left corner.)
 */
function windowRects() {
  const area = workArea();
  const centred = ({ width, height }) => ({
    x: area.x + Math.floor((area.width - width) / 2),
    y: area.y + Math.floor((area.height - height) / 2),
    width,
    height,
  });
  const layout = centred({ width: 580, height: 720 });
  const hud = { x: area.x + area.width - 170, y: area.y + area.height - 170 };
  return [
    centred({ width: 600, height: 820 }),
    layout,
    { ...hud, width: 150, height: 150 },
    { ...hud, width: 580, height: 720 },
  ];
}

/** The part of the screen holding every rectangle in `rects`. */
function around(rects) {
  const screen = workArea();
  const x = Math.max(0, Math.min(...rects.map((r) => r.x)) - 10);
  const y = Math.max(0, Math.min(...rects.map((r) => r.y)) - 10);
  const right = Math.min(screen.x + screen.width, Math.max(...rects.map((r) => r.x + r.width)) + 10);
  const bottom = Math.min(screen.y + screen.height, Math.max(...rects.map((r) => r.y + r.height)) + 10);
  return { x, y, width: right - x, height: bottom - y };
}

/**
 * What is wrong with a frame, or null: a corner of a window rectangle that is not the desktop, or a
 * black area.
 */
function slabIn(raw, region, rects, desktop) {
  const at = (x, y) => {
    const i = ((y - region.y) * region.width + (x - region.x)) * 3;
    return [raw[i], raw[i + 1], raw[i + 2]];
  };
  const inside = (x, y) =>
    x >= region.x && y >= region.y && x < region.x + region.width && y < region.y + region.height;
  const isDesktop = ([r, g, b]) => Math.abs(r - desktop[0]) + Math.abs(g - desktop[1]) + Math.abs(b - desktop[2]) <= 6;
  for (const { x, y, width, height } of rects) {
    for (const [px, py] of [
      [x + 1, y + 1],
      [x + width - 2, y + 1],
      [x + 1, y + height - 2],
      [x + width - 2, y + height - 2],
    ]) {
      if (inside(px, py) && !isDesktop(at(px, py)))
        return `the ${width}x${height} rectangle's corner at ${px},${py} shows ${at(px, py)}`;
    }
  }
  // The web view's base under what the page paints is black, as is a window manager's frame
  // around it, and the page paints no black of its own: black shows where a shape ran ahead of the
  // pixels, or behind the frame.
  let black = 0;
  for (let i = 0; i < raw.length; i += 3) if (raw[i] + raw[i + 1] + raw[i + 2] <= 6) black++;
  if (black > 2000) return `${black} black pixels`;
  return null;
}

function mainWindow(session) {
  const windows = windowsOf(session.pid).filter((window) => !window.overrideRedirect);
  return windows.sort((a, b) => b.width * b.height - a.width * a.height)[0];
}

const settle = () => new Promise((resolve) => setTimeout(resolve, 1000));

/**
 * Starts the program and grabs frames through its start, a sign-in, the HUD and back, and a
 * sign-out, each step left to settle for a second; checks every frame. The faulty frames (the first
 * ten), the first that shows anything and the last are kept as PNGs.
 */
async function checkJourney(what, desktop) {
  const rects = windowRects();
  const region = around(rects);
  const folder = join(ARTIFACTS_DIR, `window-frames-${what}`);
  rmSync(folder, { recursive: true, force: true });
  mkdirSync(folder, { recursive: true });
  const faults = [];
  let count = 0;
  let started = null;
  let firstDrawn = null;
  let last = null;
  let step = 'start';
  // Written once the journey is over: writing a PNG takes longer than a frame.
  const kept = [];
  const keep = (frame, index) =>
    kept.push({ raw: frame.raw, name: `${String(index).padStart(4, '0')}-${Math.round(frame.at - started)}ms.png` });
  const stop = startGrabbing(region, (frame) => {
    const index = count++;
    started ??= frame.at;
    const fault = slabIn(frame.raw, region, rects, desktop);
    const drawn = frame.raw.some((value, i) => i % 3 === 0 && Math.abs(value - desktop[0]) > 6);
    if (drawn && firstDrawn === null) {
      firstDrawn = index;
      keep(frame, index);
    }
    if (fault) faults.push(`frame ${index} (${Math.round(frame.at - started)} ms, ${step}): ${fault}`);
    if ((fault && faults.length <= 10) || [step, 'all'].includes(process.env.QV_KEEP_FRAMES)) keep(frame, index);
    last = { frame, index };
  });
  const session = await ProgramSession.start(PROGRAM);
  try {
    await session.waitForSignInCard();
    await settle();
    step = 'sign-in';
    await session.type('#auth-email', EMAIL);
    await session.type('#auth-password', PASSWORD);
    await session.click(buttonNamed('Welcome Back'));
    await session.waitForSelector('[aria-label="Voice capture"]');
    await settle();
    step = 'into the HUD';
    await session.click('button[aria-label="Switch to mini HUD"]');
    await waitFor(() => mainWindow(session).width === 150, { what: 'the HUD' });
    await settle();
    step = 'out of the HUD';
    await session.click('button[aria-label="Expand to full app"]');
    await waitFor(() => mainWindow(session).width === 580, { what: 'the full layout' });
    await settle();
    step = 'sign-out';
    await session.click('button[aria-haspopup="true"]');
    await session.click(buttonNamed('Sign out'));
    await session.waitForSignInCard();
    await settle();
  } finally {
    await stop();
    await session.stop();
  }
  if (last) keep(last.frame, last.index);
  for (const { raw, name } of kept) savePng(raw, region, join(folder, name));
  assert.ok(count >= 100, `only ${count} frames were grabbed`);
  assert.notEqual(firstDrawn, null, 'no frame showed the window');
  return { faults, count, folder };
}

/**
 * Checks the journey's frames in two parts: the start; the sign-in, the HUD and back, and the
 * sign-out.
 */
async function checkFrames(t, what, desktop) {
  const { faults, count, folder } = await checkJourney(what, desktop);
  const atStart = (fault) => fault.includes(', start)');
  const parts = [
    ['the start', atStart],
    ['the sign-in, the HUD and back, and the sign-out', (fault) => !atStart(fault)],
  ];
  for (const [part, belongs] of parts) {
    await t.test(part, () => {
      const found = faults.filter(belongs);
      assert.deepEqual(found, [], `${what}: ${found.length} of ${count} frames show a slab (see ${folder})`);
    });
  }
}

before(async () => {
  // The pointer where an earlier test left it could rest on a control of the window, whose tooltip
  // (black, like the web view's base) would count as a slab: it rests on the desktop's corner.
  execFileSync('xdotool', ['mousemove', '0', '0']);
  scratch = mkdtempSync(join(tmpdir(), 'qv-first-frame-'));
  // The desktop's own colour on the root window, as a desktop's background would be.
  const backdrop = join(scratch, 'desktop.ppm');
  writeFileSync(backdrop, Buffer.concat([Buffer.from('P6 1 1 255\n'), Buffer.from(BACKDROP)]));
  // ImageMagick's display sets the root's background and exits with 1 (it has no window to show).
  spawnSync('display', ['-window', 'root', backdrop], { stdio: 'ignore' });
  const admin = await adminClient();
  await admin.seedUser({ email: EMAIL, password: PASSWORD });
});

after(async () => {
  if (compositor) {
    compositor.kill();
    await new Promise((resolve) => compositor.once('exit', resolve));
  }
  rmSync(scratch, { recursive: true, force: true });
});

test('plain X server: a start, a sign-in, the HUD and back, and a sign-out show only what the page draws', async (t) => {
  await checkFrames(t, 'plain-x', BACKDROP);
});

test('compositing desktop: a start, a sign-in, the HUD and back, and a sign-out show only what the page draws', async (t) => {
  // xcompmgr cannot tile the root with ImageMagick's picture and would paint it black; without it,
  // it paints the desktop its own grey, read back from the screen.
  execFileSync('xprop', ['-root', '-remove', '_XSETROOT_ID']);
  compositor = spawn('xcompmgr', [], { stdio: 'ignore' });
  let desktop = null;
  await waitFor(
    async () => {
      const raw = await grab({ x: 0, y: 0, width: 2, height: 2 });
      desktop = [raw[0], raw[1], raw[2]];
      // Its own colour: neither the black it starts from nor the picture the root still holds.
      return desktop[0] + desktop[1] + desktop[2] > 6 && desktop.some((value, i) => Math.abs(value - BACKDROP[i]) > 6);
    },
    { what: 'the compositor to paint the desktop' },
  );
  // xcompmgr takes no note of a window's shape (it never asks the X server for shape events): it
  // draws the window's whole rectangle from its pixels, which the program keeps see-through outside
  // the panels.
  await checkFrames(t, 'xcompmgr', desktop);
});
