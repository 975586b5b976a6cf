import { setShellTransport, type ShellTransport } from '@quorvane/shell-api';
import { createShellDouble } from '@quorvane/shell-api/double';
import { act, cleanup, renderHook } from '@testing-library/react';
import { afterEach, describe, expect, it, vi } from 'vitest';
import { GLOBAL_CAPTURE_EVENT, useGlobalCapture } from './useGlobalCapture';

describe('useGlobalCapture', () => {
  afterEach(() => {
    cleanup();
    setShellTransport(null);
    vi.restoreAllMocks();
  });

  it('calls the newest handler for each press and stops listening when unmounted', async () => {
    const shell = createShellDouble();
    shell.install();
    const first = vi.fn();
    const second = vi.fn();
    const { rerender, unmount } = renderHook(({ onCapture }) => useGlobalCapture(onCapture, 'full'), {
      initialProps: { onCapture: first },
    });
    await act(async () => undefined);

    rerender({ onCapture: second });
    act(() => shell.emit(GLOBAL_CAPTURE_EVENT, null));
    expect(first).not.toHaveBeenCalled();
    expect(second).toHaveBeenCalledTimes(1);

    unmount();
    expect(shell.listenedEvents()).toEqual([]);
  });

  it('logs a failed registration and tries again when the layout changes', async () => {
    const warn = vi.spyOn(console, 'warn').mockImplementation(() => undefined);
    const listen = vi.fn<ShellTransport['listen']>(() =>
      Promise.reject('Command plugin:event|listen not allowed by ACL'),
    );
    setShellTransport({ invoke: vi.fn(), listen });
    const { rerender } = renderHook(({ mode }) => useGlobalCapture(vi.fn(), mode), { initialProps: { mode: 'full' } });
    await act(async () => undefined);

    expect(warn).toHaveBeenCalledWith(
      '[global-capture] Could not register listener:',
      'Command plugin:event|listen not allowed by ACL',
    );
    rerender({ mode: 'mini' });
    await act(async () => undefined);
    expect(listen).toHaveBeenCalledTimes(2);
  });
});
