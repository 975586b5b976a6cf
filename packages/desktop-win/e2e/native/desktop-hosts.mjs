// What a desktop around the program offers, started by a test on its display: a system tray that
// embeds XEmbed icons (Debian's `trayer`), a private session bus with a minimal StatusNotifierWatcher
// (python3-gi), another program holding a key combination, and reads of the window manager's view.

import { execFileSync, spawn } from 'node:child_process';
import { writeFileSync } from 'node:fs';
import { join } from 'node:path';

import { waitFor } from './webdriver.mjs';

function x11(tool, ...args) {
  return execFileSync(tool, args, { encoding: 'utf8' });
}

/** Ends `child` and waits for it, unless it has ended already. */
async function end(child) {
  if (child.exitCode !== null || child.signalCode !== null || child.pid === undefined) return;
  const exited = new Promise((resolve) => child.once('exit', resolve));
  child.kill('SIGTERM');
  await exited;
}

/**
 * Calls `onLine` with each whole line `child` writes. A line may reach the pipe in pieces (Python with
 * PYTHONUNBUFFERED set writes print()'s parts one by one), so pieces wait for their newline.
 */
function eachLine(child, onLine) {
  let pending = '';
  child.stdout.on('data', (chunk) => {
    const lines = (pending + chunk).split('\n');
    pending = lines.pop();
    for (const line of lines) onLine(line);
  });
}

/** Resolves with the first line `child` writes that `test` accepts; rejects when it ends first. */
function lineFrom(child, test, what) {
  return new Promise((resolve, reject) => {
    const lines = [];
    child.once('error', reject);
    child.once('exit', () => reject(new Error(`${what} ended first: ${lines.join('\n')}`)));
    eachLine(child, (line) => {
      lines.push(line);
      if (test(line)) resolve(line);
    });
  });
}

// --- X: windows, focus, keys ----------------------------------------------------------------------

/** "IsViewable", "IsUnMapped" (minimised under openbox) or "IsUnviewable". */
export function mapState(id) {
  return x11('xwininfo', '-id', String(id)).match(/Map State:\s+(\w+)/)[1];
}

/** The window the window manager says has the focus, as a decimal id. */
export function activeWindow() {
  const match = x11('xprop', '-root', '_NET_ACTIVE_WINDOW').match(/# (0x[0-9a-f]+)/);
  return match ? String(Number(match[1])) : null;
}

/** The _NET_WM_STATE atoms of window `id`. */
export function windowStates(id) {
  const text = x11('xprop', '-id', String(id), '_NET_WM_STATE');
  return text.includes('=')
    ? text
        .split('=')[1]
        .split(',')
        .map((atom) => atom.trim())
    : [];
}

/** The desktop's work area (_NET_WORKAREA of the first desktop): {x, y, width, height}. */
export function workArea() {
  const [x, y, width, height] = x11('xprop', '-root', '_NET_WORKAREA').split('=')[1].split(',').map(Number);
  return { x, y, width, height };
}

/**
 * Minimises window `id` and waits until the window manager has unmapped it: on a loaded machine the
 * window was seen still mapped right after xdotool's own --sync had returned.
 */
export async function minimize(id) {
  x11('xdotool', 'windowminimize', String(id));
  await waitFor(() => mapState(id) === 'IsUnMapped', { what: 'the window to be minimised' });
}

/** Presses and releases `keys` ("ctrl+shift+space") as XTEST input, wherever the focus is. */
export function pressKeys(keys) {
  x11('xdotool', 'key', keys);
}

/** Holds `keys` down for `ms` with the server's auto-repeat on, then lets go. */
export function holdKeys(keys, ms) {
  x11('xdotool', 'keydown', keys, 'sleep', String(ms / 1000), 'keyup', keys);
}

/** Clicks `button` (1 left, 3 right) at the centre of the rectangle. */
export function clickAt({ x, y, width, height }, button) {
  x11(
    'xdotool',
    'mousemove',
    String(x + Math.floor(width / 2)),
    String(y + Math.floor(height / 2)),
    'click',
    String(button),
  );
}

/** The visible windows of process `pid` with their geometry (xwininfo). */
export function windowsOf(pid) {
  let ids = [];
  try {
    ids = x11('xdotool', 'search', '--onlyvisible', '--pid', String(pid)).trim().split('\n');
  } catch {
    // xdotool exits non-zero when the process has no visible window.
  }
  return ids.map((id) => {
    const info = x11('xwininfo', '-id', id);
    const field = (name) => Number(info.match(new RegExp(`${name}:\\s+(-?\\d+)`))[1]);
    return {
      id,
      x: field('Absolute upper-left X'),
      y: field('Absolute upper-left Y'),
      width: field('Width'),
      height: field('Height'),
      overrideRedirect: /Override Redirect State: yes/.test(info),
    };
  });
}

/** A small Xlib client (python3, ctypes) grabbing Ctrl+Shift+Space on the root window until stopped. */
export async function holdCaptureShortcutElsewhere() {
  const script = `
import ctypes, sys
x = ctypes.cdll.LoadLibrary('libX11.so.6')
x.XOpenDisplay.restype = ctypes.c_void_p
x.XDefaultRootWindow.argtypes = [ctypes.c_void_p]
x.XDefaultRootWindow.restype = ctypes.c_ulong
x.XKeysymToKeycode.argtypes = [ctypes.c_void_p, ctypes.c_ulong]
x.XKeysymToKeycode.restype = ctypes.c_ubyte
x.XGrabKey.argtypes = [ctypes.c_void_p, ctypes.c_int, ctypes.c_uint, ctypes.c_ulong, ctypes.c_int, ctypes.c_int, ctypes.c_int]
x.XSync.argtypes = [ctypes.c_void_p, ctypes.c_int]
display = x.XOpenDisplay(None)
space = x.XKeysymToKeycode(display, 0x20)
x.XGrabKey(display, space, 1 | 4, x.XDefaultRootWindow(display), 0, 1, 1)  # Shift | Control, async
x.XSync(display, 0)
print('holding', flush=True)
sys.stdin.read()
`;
  const child = spawn('python3', ['-c', script], { stdio: ['pipe', 'pipe', 'inherit'] });
  await lineFrom(child, (line) => line === 'holding', 'the grabbing client');
  return { stop: () => end(child) };
}

// --- an XEmbed system tray --------------------------------------------------------------------------

/**
 * Debian's `trayer` at the right end of the screen's top edge (or `edge`). As a dock with a strut it
 * also takes its height off the desktop's work area, as a panel does.
 */
export async function startXEmbedTray({ edge = 'top', dock = false } = {}) {
  const child = spawn(
    'trayer',
    [
      '--edge',
      edge,
      '--align',
      'right',
      '--widthtype',
      'request',
      '--height',
      '32',
      '--SetDockType',
      String(dock),
      '--SetPartialStrut',
      String(dock),
      '--transparent',
      'false',
    ],
    { stdio: 'ignore' },
  );
  // The panel grows as it embeds icons, and is not shown while it holds none: its geometry is
  // read afresh each time.
  const panel = () => windowsOf(child.pid).find((window) => !window.overrideRedirect);
  await waitFor(panel, { what: 'the tray panel' });
  return {
    /** The visible window of process `pid` the panel has embedded (its tray icon), or undefined. */
    iconOf(pid) {
      const shown = panel();
      if (!shown) return undefined;
      const { x, y, width, height } = shown;
      return windowsOf(pid).find(
        (window) =>
          window.x >= x &&
          window.y >= y &&
          window.x + window.width <= x + width &&
          window.y + window.height <= y + height,
      );
    },
    stop: () => end(child),
  };
}

// --- a session bus with a StatusNotifierWatcher ------------------------------------------------------

/** A private session bus in `folder`; `address` for the clients. */
export async function startSessionBus(folder) {
  const config = join(folder, 'bus.conf');
  writeFileSync(
    config,
    `<!DOCTYPE busconfig PUBLIC "-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN"
 "http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd">
<busconfig><type>session</type><listen>unix:dir=${folder}</listen><auth>EXTERNAL</auth>
<policy context="default"><allow send_destination="*" eavesdrop="true"/><allow eavesdrop="true"/><allow own="*"/></policy>
</busconfig>`,
  );
  const daemon = spawn('dbus-daemon', [`--config-file=${config}`, '--nofork', '--print-address=1'], {
    stdio: ['ignore', 'pipe', 'ignore'],
  });
  const address = (await lineFrom(daemon, (line) => line.startsWith('unix:'), 'dbus-daemon')).trim();
  return { address, stop: () => end(daemon) };
}

/**
 * A minimal StatusNotifierWatcher on the bus at `address`: it takes the watcher's name, accepts
 * registrations and prints each ("registered <service>"). `registrations` lists them so far.
 */
export async function startStatusNotifierWatcher(address) {
  const script = `
import sys
from gi.repository import Gio, GLib
XML = '''<node><interface name="org.kde.StatusNotifierWatcher">
  <method name="RegisterStatusNotifierItem"><arg name="service" type="s" direction="in"/></method>
  <method name="RegisterStatusNotifierHost"><arg name="service" type="s" direction="in"/></method>
  <property name="RegisteredStatusNotifierItems" type="as" access="read"/>
  <property name="IsStatusNotifierHostRegistered" type="b" access="read"/>
  <property name="ProtocolVersion" type="i" access="read"/>
  <signal name="StatusNotifierItemRegistered"><arg name="service" type="s"/></signal>
</interface></node>'''
items = []
def call(connection, sender, path, interface, method, parameters, invocation):
    if method == 'RegisterStatusNotifierItem':
        items.append(parameters.unpack()[0])
        print('registered', items[-1], flush=True)
    invocation.return_value(None)
def get(connection, sender, path, interface, name):
    return {'RegisteredStatusNotifierItems': GLib.Variant('as', items),
            'IsStatusNotifierHostRegistered': GLib.Variant('b', True),
            'ProtocolVersion': GLib.Variant('i', 0)}[name]
bus = Gio.DBusConnection.new_for_address_sync(sys.argv[1],
    Gio.DBusConnectionFlags.AUTHENTICATION_CLIENT | Gio.DBusConnectionFlags.MESSAGE_BUS_CONNECTION, None, None)
bus.register_object('/StatusNotifierWatcher', Gio.DBusNodeInfo.new_for_xml(XML).interfaces[0], call, get, None)
def owned(connection, name):
    print('watching', flush=True)
Gio.bus_own_name_on_connection(bus, 'org.kde.StatusNotifierWatcher', Gio.BusNameOwnerFlags.NONE, owned, None)
GLib.MainLoop().run()
`;
  const child = spawn('/usr/bin/python3', ['-c', script, address], { stdio: ['ignore', 'pipe', 'inherit'] });
  const registrations = [];
  eachLine(child, (line) => {
    if (line.startsWith('registered ')) registrations.push(line.slice(11));
  });
  await lineFrom(child, (line) => line === 'watching', 'the StatusNotifierWatcher');
  return { registrations, stop: () => end(child) };
}

/** Calls a D-Bus method with `gdbus` on the bus at `address`; answers its printed reply. */
export function busCall(address, destination, path, method, ...args) {
  return x11(
    'gdbus',
    'call',
    '--address',
    address,
    '--dest',
    destination,
    '--object-path',
    path,
    '--method',
    method,
    '--',
    ...args.map(String),
  ); // "--": a negative number is no option
}
