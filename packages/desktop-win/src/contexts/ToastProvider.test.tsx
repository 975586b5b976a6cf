import '@testing-library/jest-dom/vitest';
import { act, cleanup, fireEvent, renderHook, screen, within } from '@testing-library/react';
import type { ReactNode } from 'react';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { useToast } from '../hooks/useToast';
import type { ToastApi } from './toast';
import { ToastProvider } from './ToastProvider';

function renderToasts() {
  const wrapper = ({ children }: { children: ReactNode }) => <ToastProvider>{children}</ToastProvider>;
  const { result } = renderHook(() => useToast(), { wrapper });
  const toast = (call: (api: ToastApi) => string) => {
    let id = '';
    act(() => {
      id = call(result.current);
    });
    return id;
  };
  return { result, toast };
}

function shownMessages(): string[] {
  const stack = screen.getByRole('region', { name: 'Notifications' });
  return Array.from(stack.children, (child) => child.textContent);
}

describe('ToastProvider', () => {
  beforeEach(() => {
    vi.useFakeTimers();
  });
  afterEach(() => {
    cleanup();
    vi.useRealTimers();
  });

  it('keeps at most four toasts, dropping the oldest, newest last', () => {
    const { toast } = renderToasts();
    for (const n of [1, 2, 3, 4, 5]) toast((api) => api.info(`message ${n}`));

    expect(shownMessages()).toEqual(['message 2', 'message 3', 'message 4', 'message 5']);
  });

  const action = { label: 'Open', href: 'https://example.com/' };
  it.each([
    { name: 'without an action', options: {}, duration: 3800 },
    { name: 'with an action', options: { action }, duration: 8000 },
    { name: 'with an explicit duration', options: { durationMs: 1200 }, duration: 1200 },
    { name: 'with an action and an explicit duration', options: { durationMs: 500, action }, duration: 500 },
  ])('expires a toast $name after $duration ms', ({ options, duration }) => {
    const { toast } = renderToasts();
    toast((api) => api.success('Saved', options));

    act(() => void vi.advanceTimersByTime(duration - 1));
    expect(screen.getByText('Saved')).toBeInTheDocument();
    act(() => void vi.advanceTimersByTime(1));
    expect(screen.queryByText('Saved')).not.toBeInTheDocument();
  });

  it.each([0, -1])('keeps a toast with duration %d until it is dismissed', (durationMs) => {
    const { toast } = renderToasts();
    toast((api) => api.info('Sticky', { durationMs }));

    act(() => void vi.advanceTimersByTime(60 * 60 * 1000));
    expect(screen.getByText('Sticky')).toBeInTheDocument();

    fireEvent.click(screen.getByRole('button', { name: 'Dismiss notification' }));
    expect(screen.queryByText('Sticky')).not.toBeInTheDocument();
  });

  it('dismisses by id, and a stale id or a later timer changes nothing', () => {
    const { result, toast } = renderToasts();
    const first = toast((api) => api.info('first'));
    toast((api) => api.info('second'));

    act(() => result.current.dismiss(first));
    expect(shownMessages()).toEqual(['second']);
    act(() => result.current.dismiss(first));
    act(() => result.current.dismiss('toast-0-unknown'));
    act(() => void vi.advanceTimersByTime(3799));
    expect(shownMessages()).toEqual(['second']);
  });

  it('builds ids from the time and a random suffix', () => {
    vi.setSystemTime(1_700_000_000_000);
    const { toast } = renderToasts();
    const id = toast((api) => api.showToast('hello'));
    expect(id).toMatch(/^toast-1700000000000-[0-9a-z]{1,6}$/);
  });

  it.each([
    ['success', 'status'],
    ['info', 'status'],
    ['error', 'alert'],
  ] as const)('announces a %s toast as %s, read as a whole', (kind, role) => {
    const { toast } = renderToasts();
    toast((api) => api[kind](`a ${kind} message`));

    const announced = screen.getByRole(role);
    expect(announced).toHaveTextContent(`a ${kind} message`);
    expect(announced).toHaveAttribute('aria-atomic', 'true');
  });

  it('defaults showToast to info', () => {
    const { toast } = renderToasts();
    toast((api) => api.showToast('plain'));
    expect(screen.getByRole('status')).toHaveClass('text-indigo-200');
  });

  it('opens the action in a new window without opener or referrer and dismisses the toast', () => {
    const { toast } = renderToasts();
    toast((api) =>
      api.success('Task created', { action: { label: 'Open in Asana', href: 'https://app.asana.com/0/1' } }),
    );

    const link = within(screen.getByRole('status')).getByRole('link', { name: 'Open in Asana ↗' });
    expect(link).toHaveAttribute('href', 'https://app.asana.com/0/1');
    expect(link).toHaveAttribute('target', '_blank');
    expect(link).toHaveAttribute('rel', 'noopener noreferrer');

    // The shell intercepts target=_blank links; the page itself must not navigate.
    link.addEventListener('click', (event) => event.preventDefault());
    fireEvent.click(link);
    expect(screen.queryByText('Task created')).not.toBeInTheDocument();
  });

  it('keeps one identity for its operations across renders', () => {
    const { result, toast } = renderToasts();
    const before = result.current;
    toast((api) => api.info('re-render'));
    expect(result.current).toBe(before);
  });

  it('lies outside any drag region', () => {
    renderToasts();
    expect(screen.getByRole('region', { name: 'Notifications' })).toHaveAttribute('data-no-drag');
  });
});

describe('useToast', () => {
  it('throws outside a ToastProvider', () => {
    vi.spyOn(console, 'error').mockImplementation(() => undefined);
    expect(() => renderHook(() => useToast())).toThrow('useToast must be used within ToastProvider');
    vi.restoreAllMocks();
  });
});
