import { createShellDouble } from '@quorvane/shell-api/double';
import { act, cleanup, renderHook } from '@testing-library/react';
import { afterEach, describe, expect, it, vi } from 'vitest';
import { useAppMode } from './useAppMode';

describe('useAppMode', () => {
  afterEach(() => {
    cleanup();
    vi.restoreAllMocks();
  });

  it('starts in the full layout and asks the shell to return to it', async () => {
    const shell = createShellDouble();
    shell.handle('switch_to_full_app', () => null);
    const uninstall = shell.install();
    const { result } = renderHook(() => useAppMode());

    await act(() => result.current.switchToFullApp('unused'));

    expect(result.current.appMode).toBe('full');
    expect(shell.calls).toEqual([{ cmd: 'switch_to_full_app', args: {} }]);
    uninstall();
  });

  it('logs a refused switch with the caller’s warning', async () => {
    const warn = vi.spyOn(console, 'warn').mockImplementation(() => undefined);
    const shell = createShellDouble();
    shell.handle('switch_to_full_app', () => {
      throw 'window main not found';
    });
    const uninstall = shell.install();
    const { result } = renderHook(() => useAppMode());

    await act(() => result.current.switchToFullApp('[global-capture] Failed to expand from mini HUD:'));

    expect(warn).toHaveBeenCalledWith('[global-capture] Failed to expand from mini HUD:', 'window main not found');
    uninstall();
  });
});
