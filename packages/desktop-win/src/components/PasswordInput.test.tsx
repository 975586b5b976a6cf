import '@testing-library/jest-dom/vitest';
import { cleanup, fireEvent, render, screen } from '@testing-library/react';
import userEvent from '@testing-library/user-event';
import { afterEach, describe, expect, it, vi } from 'vitest';
import { PasswordInput } from './PasswordInput';

describe('PasswordInput', () => {
  afterEach(() => cleanup());

  it('reveals and hides the password with a named, pressed toggle that never submits', async () => {
    const submit = vi.fn((event: Event) => event.preventDefault());
    render(
      <form onSubmit={(event) => submit(event.nativeEvent)}>
        <label htmlFor="pw">Password</label>
        <PasswordInput id="pw" defaultValue="hunter2" />
      </form>,
    );
    const field = screen.getByLabelText('Password');
    expect(field).toHaveAttribute('type', 'password');

    await userEvent.click(screen.getByRole('button', { name: 'Show password' }));
    expect(field).toHaveAttribute('type', 'text');
    const hide = screen.getByRole('button', { name: 'Hide password' });
    expect(hide).toHaveAttribute('aria-pressed', 'true');
    expect(hide).toHaveAttribute('aria-controls', 'pw');

    await userEvent.click(hide);
    expect(field).toHaveAttribute('type', 'password');
    expect(submit).not.toHaveBeenCalled();
  });

  it('shows the Caps Lock notice by the last key event, never on focus alone, and hides it on leaving', () => {
    const onBlur = vi.fn();
    render(<PasswordInput aria-label="Password" onBlur={onBlur} />);
    const field = screen.getByLabelText('Password');

    fireEvent.focus(field);
    expect(screen.queryByText('Caps Lock is on.')).not.toBeInTheDocument();

    fireEvent.keyDown(field, { key: 'A', modifierCapsLock: true });
    expect(screen.getByRole('status')).toHaveTextContent('Caps Lock is on.');

    fireEvent.keyUp(field, { key: 'CapsLock', modifierCapsLock: false });
    expect(screen.queryByText('Caps Lock is on.')).not.toBeInTheDocument();

    fireEvent.keyUp(field, { key: 'a', modifierCapsLock: true });
    fireEvent.blur(field);
    expect(screen.queryByText('Caps Lock is on.')).not.toBeInTheDocument();
    expect(onBlur).toHaveBeenCalledTimes(1);
  });

  it('gives fields without an id distinct generated ids that last', () => {
    const { rerender } = render(
      <>
        <PasswordInput aria-label="first" />
        <PasswordInput aria-label="second" />
      </>,
    );
    const first = screen.getByLabelText('first').id;
    const second = screen.getByLabelText('second').id;
    expect(first).toMatch(/^password-input-\d+$/);
    expect(second).toMatch(/^password-input-\d+$/);
    expect(first).not.toBe(second);

    rerender(
      <>
        <PasswordInput aria-label="first" />
        <PasswordInput aria-label="second" />
      </>,
    );
    expect(screen.getByLabelText('first').id).toBe(first);
  });

  it('passes field attributes on and appends its class', () => {
    render(<PasswordInput aria-label="New" minLength={12} required placeholder="••••••••" className="extra" />);
    const field = screen.getByLabelText('New');

    expect(field).toHaveAttribute('minlength', '12');
    expect(field).toBeRequired();
    expect(field).toHaveAttribute('placeholder', '••••••••');
    expect(field).toHaveClass('input-field', 'extra');
  });
});
