// What the X server knows about the program's window, read with the standard X utilities.

import { execFileSync } from 'node:child_process';

function x11(tool, ...args) {
  return execFileSync(tool, args, { encoding: 'utf8' });
}

/** The visible toplevels of process `pid` (GTK also owns a hidden leader window). */
export function visibleWindows(pid) {
  try {
    return x11('xdotool', 'search', '--onlyvisible', '--pid', String(pid)).trim().split('\n');
  } catch {
    return []; // xdotool exits with 1 when nothing matches
  }
}

/** Size, position and depth of window `id`, as xwininfo reports them. */
export function windowGeometry(id) {
  const info = x11('xwininfo', '-id', id);
  const field = (name) => Number(info.match(new RegExp(`${name}:\\s+(-?\\d+)`))[1]);
  return {
    x: field('Absolute upper-left X'),
    y: field('Absolute upper-left Y'),
    width: field('Width'),
    height: field('Height'),
    depth: field('Depth'),
  };
}

export function screenSize() {
  const screen = x11('xwininfo', '-root');
  return { width: Number(screen.match(/Width:\s+(\d+)/)[1]), height: Number(screen.match(/Height:\s+(\d+)/)[1]) };
}

/** The window-manager view of window `id`: decorations, frame and allowed actions. */
export function windowManagerState(id) {
  const names = ['_MOTIF_WM_HINTS', '_NET_FRAME_EXTENTS', '_NET_WM_ALLOWED_ACTIONS', 'WM_NAME'];
  const properties = x11('xprop', '-id', id, ...names);
  // Motif hints: flags, functions, decorations, ...
  const motif = properties
    .match(/_MOTIF_WM_HINTS\(_MOTIF_WM_HINTS\) = (.*)/)?.[1]
    .split(', ')
    .map(Number);
  const extents = properties
    .match(/_NET_FRAME_EXTENTS\(CARDINAL\) = (.*)/)?.[1]
    .split(', ')
    .map(Number);
  const actions = properties.match(/_NET_WM_ALLOWED_ACTIONS\(ATOM\) = (.*)/)?.[1].split(', ') ?? [];
  const name = properties.match(/WM_NAME\(\w+\) = "(.*)"/)?.[1];
  return { decorations: motif?.[2], frameExtents: extents, allowedActions: actions, name, raw: properties };
}

/** The icons window `id` offers the window manager (_NET_WM_ICON): each {width, height, argb}. */
export function windowIcons(id) {
  const text = x11('xprop', '-id', id, '-notype', '-f', '_NET_WM_ICON', '32c', ' = $0+', '_NET_WM_ICON');
  const numbers = text.includes(' = ') ? text.split(' = ')[1].split(',').map(Number) : [];
  const icons = [];
  for (let at = 0; at + 2 <= numbers.length;) {
    const [width, height] = numbers.slice(at, at + 2);
    icons.push({ width, height, argb: numbers.slice(at + 2, at + 2 + width * height) });
    at += 2 + width * height;
  }
  return icons;
}

/** Raises and focuses window `id`, then presses `key` there as a user would (XTEST input). */
export function pressKey(id, key) {
  x11('xdotool', 'windowactivate', '--sync', id);
  x11('xdotool', 'key', '--clearmodifiers', key);
}
