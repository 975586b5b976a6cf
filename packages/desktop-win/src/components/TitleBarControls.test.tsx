import '@testing-library/jest-dom/vitest';
import { createShellDouble, type ShellDouble } from '@quorvane/shell-api/double';
import { cleanup, render, screen, waitFor } from '@testing-library/react';
import userEvent from '@testing-library/user-event';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { TitleBarControls } from './TitleBarControls';

describe('TitleBarControls', () => {
  let shell: ShellDouble;
  let uninstall: () => void;

  beforeEach(() => {
    shell = createShellDouble();
    uninstall = shell.install();
  });
  afterEach(() => {
    cleanup();
    uninstall();
    vi.restoreAllMocks();
  });

  it('lies outside the drag region', () => {
    render(<TitleBarControls />);
    expect(screen.getByRole('button', { name: 'Minimize' }).closest('[data-no-drag]')).not.toBeNull();
  });

  it.each([
    ['Minimize', 'plugin:window|minimize'],
    ['Close', 'plugin:window|close'],
  ])('%s asks the shell for %s on window main', async (name, cmd) => {
    shell.handle(cmd, () => null);
    render(<TitleBarControls />);

    await userEvent.click(screen.getByRole('button', { name }));

    await waitFor(() => expect(shell.calls).toEqual([{ cmd, args: { label: 'main' } }]));
  });

  it.each([
    ['Minimize', 'plugin:window|minimize', 'Failed to minimize window:'],
    ['Close', 'plugin:window|close', 'Failed to close window:'],
  ])('%s logs a refused call and keeps working', async (name, cmd, line) => {
    const error = vi.spyOn(console, 'error').mockImplementation(() => undefined);
    shell.handle(cmd, () => {
      throw `Command ${cmd} not allowed by ACL`;
    });
    render(<TitleBarControls />);

    await userEvent.click(screen.getByRole('button', { name }));

    await waitFor(() => expect(error).toHaveBeenCalledWith(line, `Command ${cmd} not allowed by ACL`));
    expect(screen.getByRole('button', { name })).toBeEnabled();
  });
});
