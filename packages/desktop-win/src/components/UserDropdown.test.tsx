import '@testing-library/jest-dom/vitest';
import { act, cleanup, fireEvent, render, screen } from '@testing-library/react';
import userEvent from '@testing-library/user-event';
import { afterEach, describe, expect, it, vi } from 'vitest';
import type { User } from '../services/authService';
import { UserDropdown } from './UserDropdown';

const ana: User = {
  id: 'u-1',
  email: 'ana.lima@example.com',
  name: 'Ana Lima',
  picture: 'https://img.example.com/a.png',
};

function renderMenu(
  user: User = ana,
  onSignOut: () => Promise<void> = vi.fn(async () => undefined),
  onOpenAccount = vi.fn(),
) {
  render(<UserDropdown user={user} onSignOut={onSignOut} onOpenAccount={onOpenAccount} />);
  return { onSignOut, onOpenAccount, trigger: screen.getAllByRole('button')[0]! };
}

describe('UserDropdown', () => {
  afterEach(() => cleanup());

  it.each([
    ['the name', { name: 'Ana Lima', email: 'ana.lima@example.com' }, 'Ana Lima', 'Ana Lima'],
    ['the e-mail before "@" without a name', { name: null, email: 'bob.stone@example.com' }, 'bob.stone', 'User'],
    ['"User" without a name or e-mail', { name: '', email: '' }, 'User', 'User'],
  ])('labels the trigger with %s', async (_case, fields, label, menuName) => {
    const { trigger } = renderMenu({ id: 'u-2', picture: null, ...fields });
    expect(trigger).toHaveAccessibleName(label);

    await userEvent.click(trigger);
    expect(screen.getAllByText(menuName).length).toBeGreaterThan(0);
  });

  it('shows the picture, and the user icon once the picture fails until its address changes', () => {
    const { rerender, container } = render(<UserDropdown user={ana} onSignOut={vi.fn()} onOpenAccount={vi.fn()} />);
    const image = container.querySelector('img')!;
    expect(image).toHaveAttribute('src', ana.picture);
    expect(image).toHaveAttribute('referrerpolicy', 'no-referrer');
    expect(image).toHaveAttribute('crossorigin', 'anonymous');

    fireEvent.error(image);
    expect(container.querySelector('img')).toBeNull();

    rerender(
      <UserDropdown
        user={{ ...ana, picture: 'https://img.example.com/b.png' }}
        onSignOut={vi.fn()}
        onOpenAccount={vi.fn()}
      />,
    );
    expect(container.querySelector('img')).toHaveAttribute('src', 'https://img.example.com/b.png');
  });

  it('opens the menu with the user, closes it by a click anywhere, and opens the account', async () => {
    const { trigger, onOpenAccount } = renderMenu();
    await userEvent.click(trigger);
    expect(trigger).toHaveAttribute('aria-expanded', 'true');
    expect(screen.getByText('ana.lima@example.com')).toBeInTheDocument();

    await userEvent.click(document.body.querySelector('.fixed.inset-0')!);
    expect(screen.queryByRole('button', { name: 'Account' })).not.toBeInTheDocument();

    await userEvent.click(trigger);
    await userEvent.click(screen.getByRole('button', { name: 'Account' }));
    expect(onOpenAccount).toHaveBeenCalledTimes(1);
    expect(screen.queryByRole('button', { name: 'Account' })).not.toBeInTheDocument();
  });

  it('runs one sign-out at a time, busy while it runs and usable again after', async () => {
    let finish = () => undefined as void;
    const onSignOut = vi.fn(() => new Promise<void>((resolve) => (finish = resolve)));
    const { trigger } = renderMenu(ana, onSignOut);
    await userEvent.click(trigger);

    const entry = screen.getByRole('button', { name: 'Sign out' });
    fireEvent.click(entry);
    fireEvent.click(entry);
    expect(screen.getByRole('button', { name: 'Signing out...' })).toBeDisabled();

    await act(async () => finish());
    expect(onSignOut).toHaveBeenCalledTimes(1);
    expect(screen.getByRole('button', { name: 'Sign out' })).toBeEnabled();
  });
});
