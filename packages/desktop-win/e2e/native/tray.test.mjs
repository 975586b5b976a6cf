// The tray icon of the real program, in both system trays a Linux desktop offers: embedded by an
// XEmbed tray (trayer) when the session bus has no StatusNotifierWatcher, and registered as a
// StatusNotifierItem when it has one, switching between the two as the watcher comes and goes.
//   scripts/with-display.sh node packages/desktop-win/e2e/native/run.mjs tray.test.mjs

import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import { mkdirSync, mkdtempSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { setTimeout as sleep } from 'node:timers/promises';
import { after, before, describe, test } from 'node:test';

import {
  activeWindow,
  busCall,
  clickAt,
  mapState,
  minimize,
  startSessionBus,
  startStatusNotifierWatcher,
  startXEmbedTray,
  windowsOf,
} from './desktop-hosts.mjs';
import { ARTIFACTS_DIR, PROGRAM } from './paths.mjs';
import { ProgramSession, waitFor } from './webdriver.mjs';

let session;
let tray;

/** Window main: the program's one visible window outside the tray. */
function mainWindow() {
  const icon = tray.iconOf(session.pid);
  const windows = windowsOf(session.pid).filter((window) => !window.overrideRedirect && window.id !== icon?.id);
  assert.equal(windows.length, 1, JSON.stringify(windows));
  return windows[0].id;
}

async function comesBackFocused(id) {
  await waitFor(() => mapState(id) === 'IsViewable' && activeWindow() === id, {
    what: 'window main shown and focused',
  });
}

/** Opens the icon's menu with the right button; answers the menu's window. */
async function openMenu(icon) {
  clickAt(icon, 3);
  return waitFor(() => windowsOf(session.pid).find((window) => window.overrideRedirect && window.height > 20), {
    what: 'the tray menu',
  });
}

/** The menu has two items of equal height: the upper half is the first. */
const itemOf = (menu, index) => ({
  x: menu.x,
  y: menu.y + (index * menu.height) / 2,
  width: menu.width,
  height: menu.height / 2,
});

async function startProgram(env = {}) {
  session = await ProgramSession.start(PROGRAM, { env });
  await waitFor(() => session.execute("return document.getElementById('root')?.childElementCount > 0"), {
    what: 'the web client',
  });
}

after(async () => {
  await session?.stop();
  await tray?.stop();
});

describe('in an XEmbed system tray', () => {
  before(async () => {
    tray = await startXEmbedTray();
    await startProgram();
  });

  test('the icon is embedded in the tray', async () => {
    const icon = await waitFor(() => tray.iconOf(session.pid), { what: 'the icon in the tray' });
    assert.ok(icon.width >= 16 && icon.height >= 16, JSON.stringify(icon));
  });

  test('a left click shows and focuses window main', async () => {
    const id = mainWindow();
    await minimize(id);
    clickAt(tray.iconOf(session.pid), 1);
    await comesBackFocused(id);
  });

  test('the right button opens the menu: Show above Quit; Show brings window main forward', async () => {
    const id = mainWindow();
    await minimize(id);
    const menu = await openMenu(tray.iconOf(session.pid));
    mkdirSync(ARTIFACTS_DIR, { recursive: true });
    execFileSync('import', [
      '-window',
      'root',
      '-crop',
      `${menu.width + 80}x${menu.height + 40}+${menu.x - 40}+0`,
      join(ARTIFACTS_DIR, 'native-tray-menu.png'),
    ]);
    clickAt(itemOf(menu, 0), 1);
    await comesBackFocused(id);
    assert.equal(session.exitCode(), null);
  });

  test('Quit, the lower item, ends the program with exit code 0', async () => {
    const menu = await openMenu(tray.iconOf(session.pid));
    clickAt(itemOf(menu, 1), 1);
    await waitFor(() => session.exitCode() !== null, { what: 'the program to end' });
    assert.equal(session.exitCode(), 0);
  });

  test('the icon does not keep the program alive: closing window main ends it with exit code 0', async () => {
    await session.restart();
    await waitFor(() => tray.iconOf(session.pid), { what: 'the icon in the tray' });
    assert.equal(await session.close(), 0);
  });

  test('clicks at any rate leave the program running and window main reachable', async () => {
    await session.restart();
    const icon = await waitFor(() => tray.iconOf(session.pid), { what: 'the icon in the tray' });
    for (let i = 0; i < 15; i += 1) clickAt(icon, i % 3 === 0 ? 3 : 1);
    execFileSync('xdotool', ['key', 'Escape']);
    await sleep(300);
    const id = mainWindow();
    await minimize(id);
    clickAt(icon, 1);
    await comesBackFocused(id);
    assert.equal(session.exitCode(), null);
    assert.equal(await session.close(), 0);
  });
});

describe('with a StatusNotifierWatcher on the session bus', () => {
  let folder;
  let bus;
  let watcher;
  let item;

  before(async () => {
    await session?.stop();
    folder = mkdtempSync(join(tmpdir(), 'qv-e2e-tray-'));
    bus = await startSessionBus(folder);
    watcher = await startStatusNotifierWatcher(bus.address);
    await startProgram({ DBUS_SESSION_BUS_ADDRESS: bus.address });
  });

  after(async () => {
    await session?.stop();
    await watcher?.stop();
    await bus?.stop();
    if (folder) rmSync(folder, { recursive: true, force: true });
  });

  const call = (path, method, ...args) => busCall(bus.address, item, path, method, ...args);

  test('the item registers under a name of its own, and the XEmbed tray stays empty', async () => {
    [item] = await waitFor(() => watcher.registrations.length > 0 && watcher.registrations, {
      what: 'the item to register',
    });
    assert.equal(item, `org.kde.StatusNotifierItem-${session.pid}-1`);
    await sleep(500);
    assert.equal(tray.iconOf(session.pid), undefined);
  });

  test('it shows the window icon, with no title and no tooltip', () => {
    const properties = call(
      '/StatusNotifierItem',
      'org.freedesktop.DBus.Properties.GetAll',
      'org.kde.StatusNotifierItem',
    );
    assert.match(properties, /'Id': <'com\.quorvane\.app'>/);
    assert.match(properties, /'Title': <''>/);
    assert.match(properties, /'ToolTip': <\('', @a\(iiay\) \[\], '', ''\)>/);
    assert.match(properties, /'IconPixmap': <\[\(32, 32, \[byte 0x/);
    assert.match(properties, /'ItemIsMenu': <false>/);
    assert.match(properties, /'Menu': <objectpath '\/MenuBar'>/);
  });

  test('its menu lists Show above Quit', () => {
    const layout = call('/MenuBar', 'com.canonical.dbusmenu.GetLayout', 0, -1, '@as []');
    const labels = [...layout.matchAll(/'label': <'([^']*)'>/g)].map((match) => match[1]);
    assert.deepEqual(labels, ['Show', 'Quit']);
  });

  test('Activate (the left click) shows and focuses window main', async () => {
    const id = mainWindow();
    await minimize(id);
    call('/StatusNotifierItem', 'org.kde.StatusNotifierItem.Activate', 0, 0);
    await comesBackFocused(id);
  });

  test('ContextMenu, from a host that leaves the menu to the item, opens it at the pointer', async () => {
    const id = mainWindow();
    await minimize(id);
    call('/StatusNotifierItem', 'org.kde.StatusNotifierItem.ContextMenu', 200, 200);
    const menu = await waitFor(
      () => windowsOf(session.pid).find((window) => window.overrideRedirect && window.height > 20),
      {
        what: 'the menu',
      },
    );
    clickAt(itemOf(menu, 0), 1);
    await comesBackFocused(id);
  });

  test('without a watcher the icon moves to the XEmbed tray, and back when one returns', async () => {
    await watcher.stop();
    await waitFor(() => tray.iconOf(session.pid), { what: 'the icon in the XEmbed tray' });
    watcher = await startStatusNotifierWatcher(bus.address);
    await waitFor(() => watcher.registrations.length > 0, { what: 'the item to register again' });
    await waitFor(() => tray.iconOf(session.pid) === undefined, { what: 'the XEmbed icon to go' });
  });

  test('choosing Quit from the exported menu ends the program with exit code 0', async () => {
    call('/MenuBar', 'com.canonical.dbusmenu.Event', 2, 'clicked', '<0>', 0);
    await waitFor(() => session.exitCode() !== null, { what: 'the program to end' });
    assert.equal(session.exitCode(), 0);
  });

  test('a session bus that goes away costs the item, not the program: the icon moves to XEmbed', async () => {
    const before = watcher.registrations.length;
    await session.restart();
    await waitFor(() => watcher.registrations.length > before, { what: 'the item to register' });
    await bus.stop();
    await waitFor(() => tray.iconOf(session.pid), { what: 'the icon in the XEmbed tray' });
    await sleep(500);
    assert.equal(session.exitCode(), null);
    assert.equal(await session.close(), 0);
  });
});
