import { createShellDouble, type ShellDouble } from '@quorvane/shell-api/double';
import { afterEach, beforeEach, describe, expect, it } from 'vitest';
import { prepareSignedInWindow, prepareSignInWindow } from './windowControl';

const SIZE = {
  cmd: 'plugin:window|set_size',
  args: { label: 'main', value: { Logical: { width: 580, height: 720 } } },
};
const NOT_RESIZABLE = { cmd: 'plugin:window|set_resizable', args: { label: 'main', value: false } };
const NO_DECORATIONS = { cmd: 'plugin:window|set_decorations', args: { label: 'main', value: false } };
const CENTER = { cmd: 'plugin:window|center', args: { label: 'main' } };
const SHOW = { cmd: 'plugin:window|show', args: { label: 'main' } };

describe('window preparation', () => {
  let shell: ShellDouble;
  let uninstall: () => void;

  beforeEach(() => {
    shell = createShellDouble();
    for (const { cmd } of [SIZE, NOT_RESIZABLE, NO_DECORATIONS, CENTER, SHOW]) shell.handle(cmd, () => null);
    uninstall = shell.install();
  });
  afterEach(() => uninstall());

  it.each([
    ['the sign-in card: shaped, then shown', prepareSignInWindow, [SIZE, NOT_RESIZABLE, NO_DECORATIONS, CENTER, SHOW]],
    [
      'the signed-in layout: shown, then shaped',
      prepareSignedInWindow,
      [SHOW, SIZE, NOT_RESIZABLE, NO_DECORATIONS, CENTER],
    ],
  ])('%s', async (_name, prepare, expected) => {
    await prepare();
    expect(shell.calls).toEqual(expected);
  });

  it('stops at the first refused step and fails with its error text', async () => {
    shell.handle('plugin:window|set_resizable', () => {
      throw 'Command plugin:window|set_resizable not allowed by ACL';
    });

    await expect(prepareSignedInWindow()).rejects.toBe('Command plugin:window|set_resizable not allowed by ACL');
    expect(shell.calls).toEqual([SHOW, SIZE, NOT_RESIZABLE]);
  });
});
