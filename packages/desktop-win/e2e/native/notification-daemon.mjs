// Desktop notifications seen from outside the program: a private session bus with a notification
// daemon (dunst) on it, and a read of what the daemon was given.

import { execFileSync, spawn } from 'node:child_process';
import { join } from 'node:path';

import { startSessionBus } from './desktop-hosts.mjs';
import { waitFor } from './webdriver.mjs';

/** Ends `child` and waits for it, unless it has ended already. */
async function end(child) {
  if (child.exitCode !== null || child.signalCode !== null || child.pid === undefined) return;
  const exited = new Promise((resolve) => child.once('exit', resolve));
  child.kill('SIGTERM');
  await exited;
}

function ownsNotificationName(address) {
  try {
    return execFileSync(
      'dbus-send',
      [
        `--bus=${address}`,
        '--print-reply',
        '--dest=org.freedesktop.DBus',
        '/org/freedesktop/DBus',
        'org.freedesktop.DBus.NameHasOwner',
        'string:org.freedesktop.Notifications',
      ],
      { encoding: 'utf8' },
    ).includes('boolean true');
  } catch {
    return false;
  }
}

/**
 * A private session bus in `folder` with dunst serving notifications on it: `address` for the
 * program, `env` for dunstctl, `stop()`. Where this machine cannot start both, only `reason`.
 */
export async function startNotificationBus(folder) {
  let bus;
  try {
    bus = await startSessionBus(folder);
  } catch {
    return { reason: 'dbus-daemon could not start a private session bus' };
  }
  const env = { ...process.env, DBUS_SESSION_BUS_ADDRESS: bus.address, XDG_CONFIG_HOME: join(folder, 'config') };
  const notifier = spawn('dunst', [], { env, stdio: 'ignore' });
  const started = await new Promise((resolve) => {
    notifier.once('error', () => resolve(false));
    notifier.once('spawn', () => resolve(true));
  });
  const ready =
    started &&
    (await waitFor(() => ownsNotificationName(bus.address), { what: 'the notification daemon' }).catch(() => false));
  const stop = async () => {
    await end(notifier);
    await bus.stop();
  };
  if (!ready) {
    await stop();
    return { reason: 'no notification daemon (dunst) could be started on the private bus' };
  }
  return { address: bus.address, env, stop };
}

/** Waits for the daemon to have shown a notification titled `summary`; answers dunst's entry for it. */
export function shownNotification(bus, summary, options = {}) {
  const dunstctl = (...args) => execFileSync('dunstctl', args, { encoding: 'utf8', env: bus.env });
  return waitFor(
    () => {
      // Closing a notification moves it to the daemon's history, which dunstctl reads.
      dunstctl('close-all');
      const history = JSON.parse(dunstctl('history')).data.flat();
      return history.find((entry) => entry.summary.data === summary);
    },
    { what: `the notification "${summary}" in the daemon`, ...options },
  );
}
