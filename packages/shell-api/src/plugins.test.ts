import { afterEach, beforeEach, describe, expect, it } from 'vitest';
import { createShellDouble, type ShellDouble } from './double';
import {
  emit,
  emitTo,
  exit,
  getAllWindows,
  isPermissionGranted,
  logicalPosition,
  logicalSize,
  openExternal,
  openUrl,
  physicalSize,
  relaunch,
  requestPermission,
  sendNotification,
  shellWindow,
} from './index';

let shell: ShellDouble;
let restore: () => void;

beforeEach(() => {
  shell = createShellDouble();
  restore = shell.install();
});

afterEach(() => restore());

describe('the plugin wrappers send the shapes the shell reads', () => {
  it('window operations carry the label and, where there is one, the value', async () => {
    const main = shellWindow('main');
    const calls: Array<[() => Promise<unknown>, string, Record<string, unknown>]> = [
      [() => main.startDragging(), 'start_dragging', {}],
      [() => main.close(), 'close', {}],
      [() => main.minimize(), 'minimize', {}],
      [() => main.maximize(), 'maximize', {}],
      [() => main.center(), 'center', {}],
      [() => main.show(), 'show', {}],
      [() => main.setFocus(), 'set_focus', {}],
      [() => main.setSize(logicalSize(580, 720)), 'set_size', { value: { Logical: { width: 580, height: 720 } } }],
      [
        () => main.setSize(physicalSize(1160, 1440)),
        'set_size',
        { value: { Physical: { width: 1160, height: 1440 } } },
      ],
      [() => main.setPosition(logicalPosition(10, 20)), 'set_position', { value: { Logical: { x: 10, y: 20 } } }],
      [() => main.setAlwaysOnTop(true), 'set_always_on_top', { value: true }],
      [() => main.setSkipTaskbar(true), 'set_skip_taskbar', { value: true }],
      [() => main.setResizable(false), 'set_resizable', { value: false }],
      [() => main.setDecorations(false), 'set_decorations', { value: false }],
      [() => main.currentMonitor(), 'current_monitor', {}],
    ];
    for (const [, command] of calls) shell.handle(`plugin:window|${command}`, () => null);
    for (const [run] of calls) await run();
    expect(shell.calls).toEqual(
      calls.map(([, command, extra]) => ({ cmd: `plugin:window|${command}`, args: { label: 'main', ...extra } })),
    );
  });

  it('the window list and the monitor come back as the shell answers them', async () => {
    const monitor = {
      name: 'Virtual-1',
      size: { width: 1920, height: 1080 },
      position: { x: 0, y: 0 },
      scaleFactor: 1,
    };
    shell.handle('plugin:window|get_all_windows', () => ['main', 'oauth']);
    shell.handle('plugin:window|current_monitor', () => monitor);
    await expect(getAllWindows()).resolves.toEqual(['main', 'oauth']);
    await expect(shellWindow('main').currentMonitor()).resolves.toEqual(monitor);
    expect(shell.calls[0]).toEqual({ cmd: 'plugin:window|get_all_windows', args: {} });
  });

  it('notifications, opening, events and the process', async () => {
    shell.handle('plugin:notification|is_permission_granted', () => true);
    shell.handle('plugin:notification|request_permission', () => 'granted');
    for (const cmd of [
      'plugin:notification|notify',
      'plugin:shell|open',
      'plugin:opener|open_url',
      'plugin:event|emit',
      'plugin:event|emit_to',
      'plugin:process|exit',
      'plugin:process|restart',
    ])
      shell.handle(cmd, () => null);

    await expect(isPermissionGranted()).resolves.toBe(true);
    await expect(requestPermission()).resolves.toBe('granted');
    await sendNotification({ title: 'Task created in Trello', body: 'Buy milk' });
    await openExternal('https://quorvane.com/portal');
    await openUrl('mailto:someone@example.com');
    await emit('app:ready', { n: 1 });
    await emitTo('main', 'app:ready');
    await exit(3);
    await exit();
    await relaunch();

    expect(shell.calls.slice(2)).toEqual([
      { cmd: 'plugin:notification|notify', args: { options: { title: 'Task created in Trello', body: 'Buy milk' } } },
      { cmd: 'plugin:shell|open', args: { path: 'https://quorvane.com/portal' } },
      { cmd: 'plugin:opener|open_url', args: { url: 'mailto:someone@example.com' } },
      { cmd: 'plugin:event|emit', args: { event: 'app:ready', payload: { n: 1 } } },
      { cmd: 'plugin:event|emit_to', args: { target: 'main', event: 'app:ready', payload: undefined } },
      { cmd: 'plugin:process|exit', args: { code: 3 } },
      { cmd: 'plugin:process|exit', args: { code: 0 } },
      { cmd: 'plugin:process|restart', args: {} },
    ]);
  });

  it('a refusal of the shell reaches the caller unchanged', async () => {
    shell.handle('plugin:shell|open', () => {
      throw 'The shell refused to open the target: only mailto:, tel:, http:// and https:// addresses without blanks can be opened';
    });
    await expect(openExternal('file:///etc/passwd')).rejects.toMatch(/^The shell refused to open the target/);
  });
});
