import { afterEach, beforeEach, describe, expect, it } from 'vitest';
import { createShellDouble, type ShellDouble } from './double';
import { clearKeptCapture, KEPT_CAPTURE_LIMITS, loadKeptCapture, saveKeptCapture } from './index';

let shell: ShellDouble;
let restore: () => void;

beforeEach(() => {
  shell = createShellDouble();
  restore = shell.install();
});

afterEach(() => restore());

describe('the kept capture commands', () => {
  it('send the shell its part and text, and the double keeps the parts apart until cleared', async () => {
    const kept = shell.simulateKeptCapture({ audio: '1:QUFB' });
    await expect(loadKeptCapture()).resolves.toEqual({ state: null, audio: '1:QUFB' });
    await saveKeptCapture('state', '{"account":"a"}');
    await clearKeptCapture('audio');
    expect(kept).toEqual({ state: '{"account":"a"}', audio: null });
    await saveKeptCapture('audio', '2:QkJC');
    await clearKeptCapture();
    await expect(loadKeptCapture()).resolves.toEqual({ state: null, audio: null });
    expect(shell.calls.map(({ cmd, args }) => [cmd, args])).toEqual([
      ['load_kept_capture', {}],
      ['save_kept_capture', { part: 'state', text: '{"account":"a"}' }],
      ['clear_kept_capture', { part: 'audio' }],
      ['save_kept_capture', { part: 'audio', text: '2:QkJC' }],
      ['clear_kept_capture', {}],
      ['load_kept_capture', {}],
    ]);
  });

  it('in the double, refuses a text over its part limit (counting characters as the shell does) and keeps the old', async () => {
    const kept = shell.simulateKeptCapture({ state: 'old' });
    const limit = KEPT_CAPTURE_LIMITS.state;
    await expect(saveKeptCapture('state', 'a'.repeat(limit + 1))).rejects.toBe(
      `The kept capture's state is too large: ${limit + 1} characters, at most ${limit}`,
    );
    expect(kept.state).toBe('old');
    // A character outside the basic plane is two UTF-16 units but one character.
    const atLimit = '😀'.repeat(limit);
    await saveKeptCapture('state', atLimit);
    expect(kept.state).toBe(atLimit);
  });
});
