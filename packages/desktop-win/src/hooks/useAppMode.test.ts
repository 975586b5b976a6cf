import { createShellDouble, type ShellDouble } from '@quorvane/shell-api/double';
import { act, cleanup, renderHook } from '@testing-library/react';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { useAppMode } from './useAppMode';

/** Lets the shell's answers and the hook's follow-up steps run. */
const settle = () => act(() => new Promise<void>((resolve) => setTimeout(resolve, 0)));

describe('useAppMode', () => {
  let shell: ShellDouble;
  let uninstall: () => void;
  let warn: ReturnType<typeof vi.spyOn>;

  beforeEach(() => {
    shell = createShellDouble();
    uninstall = shell.install();
    warn = vi.spyOn(console, 'warn').mockImplementation(() => undefined);
  });
  afterEach(() => {
    cleanup();
    uninstall();
    vi.restoreAllMocks();
  });

  const commands = () => shell.calls.map((call) => call.cmd);
  /** Whether the window's shape is held (the page draws one layout at the other's size). */
  const shapeHeld = () => document.documentElement.hasAttribute('data-window-switching');
  /** Both switch commands answer only when the test says so; their calls in order. */
  function heldSwitches() {
    const intoHUD = shell.hold('switch_to_mini_hud');
    const back = shell.hold('switch_to_full_app');
    return { intoHUD, back };
  }

  it('changes the layout only once the shell has switched the window, holding the shape meanwhile', async () => {
    const { intoHUD, back } = heldSwitches();
    const { result } = renderHook(() => useAppMode());

    act(() => void result.current.switchToMiniHUD());
    await settle();
    expect(commands()).toEqual(['switch_to_mini_hud']);
    expect([result.current.appMode, shapeHeld()]).toEqual(['full', true]);

    intoHUD[0]!.answer();
    await settle();
    expect([result.current.appMode, shapeHeld()]).toEqual(['mini', false]);

    act(() => void result.current.switchToFullApp());
    await settle();
    expect([result.current.appMode, shapeHeld()]).toEqual(['mini', true]);
    back[0]!.answer();
    await settle();
    expect([result.current.appMode, shapeHeld()]).toEqual(['full', false]);
  });

  it.each([
    { way: 'into the HUD', cmd: 'switch_to_mini_hud', from: 'full', warning: 'Failed to switch to mini HUD:' },
    {
      way: 'back to the full layout',
      cmd: 'switch_to_full_app',
      from: 'mini',
      warning: 'Failed to switch to full app:',
    },
  ] as const)('stays where it was and logs when the switch $way fails', async ({ cmd, from, warning }) => {
    shell.handle('switch_to_mini_hud', () => null);
    shell.handle(cmd, () => {
      throw 'window main not found';
    });
    const { result } = renderHook(() => useAppMode());
    if (from === 'mini') await act(() => result.current.switchToMiniHUD());

    await act(() => (from === 'full' ? result.current.switchToMiniHUD() : result.current.switchToFullApp()));

    expect([result.current.appMode, shapeHeld()]).toEqual([from, false]);
    expect(warn).toHaveBeenCalledWith(warning, 'window main not found');
  });

  it('logs a failed return with the caller’s own warning', async () => {
    shell.handle('switch_to_mini_hud', () => null);
    shell.handle('switch_to_full_app', () => {
      throw 'window main not found';
    });
    const { result } = renderHook(() => useAppMode());
    await act(() => result.current.switchToMiniHUD());

    await act(() => result.current.switchToFullApp('[global-capture] Failed to expand from mini HUD:'));

    expect(warn).toHaveBeenCalledWith('[global-capture] Failed to expand from mini HUD:', 'window main not found');
  });

  it('sends one switch for repeated requests while it is pending', async () => {
    const { intoHUD } = heldSwitches();
    const { result } = renderHook(() => useAppMode());

    act(() => {
      void result.current.switchToMiniHUD();
      void result.current.switchToMiniHUD();
    });
    await settle();
    act(() => void result.current.switchToMiniHUD());
    await settle();
    intoHUD[0]!.answer();
    await settle();

    expect(commands()).toEqual(['switch_to_mini_hud']);
    expect(result.current.appMode).toBe('mini');
  });

  it('sends a switch the other way only after the pending one has settled', async () => {
    const { intoHUD, back } = heldSwitches();
    const { result } = renderHook(() => useAppMode());

    act(() => {
      void result.current.switchToMiniHUD();
      void result.current.switchToFullApp();
    });
    await settle();
    expect(commands()).toEqual(['switch_to_mini_hud']);

    intoHUD[0]!.answer();
    await settle();
    expect(commands()).toEqual(['switch_to_mini_hud', 'switch_to_full_app']);
    expect(result.current.appMode).toBe('mini');

    back[0]!.answer();
    await settle();
    expect(result.current.appMode).toBe('full');
  });

  it('never asks the shell for the layout the window already has', async () => {
    shell.handle('switch_to_mini_hud', () => null);
    shell.handle('switch_to_full_app', () => null);
    const { result } = renderHook(() => useAppMode());

    await act(() => result.current.switchToFullApp());
    expect(commands()).toEqual([]);

    await act(() => result.current.switchToMiniHUD());
    await act(() => result.current.switchToMiniHUD());
    expect(commands()).toEqual(['switch_to_mini_hud']);
  });

  it('drops a queued return when the switch into the HUD it waited for failed', async () => {
    const { intoHUD } = heldSwitches();
    const { result } = renderHook(() => useAppMode());

    act(() => {
      void result.current.switchToMiniHUD();
      void result.current.switchToFullApp();
    });
    await settle();
    intoHUD[0]!.refuse('window main not found');
    await settle();

    expect(commands()).toEqual(['switch_to_mini_hud']);
    expect(result.current.appMode).toBe('full');
  });
});
