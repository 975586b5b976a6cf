import '@testing-library/jest-dom/vitest';
import { cleanup, render, screen } from '@testing-library/react';
import userEvent from '@testing-library/user-event';
import { useState } from 'react';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { captureCrashReport } from '../lib/crashReporting';
import { ErrorBoundary } from './ErrorBoundary';

vi.mock('../lib/crashReporting', () => ({ captureCrashReport: vi.fn() }));

let failNextRender = true;

function Fragile() {
  const [mounted] = useState('mounted');
  if (failNextRender) throw new Error('the list broke');
  return <p>{mounted}</p>;
}

describe('ErrorBoundary', () => {
  let errors: ReturnType<typeof vi.spyOn>;

  beforeEach(() => {
    failNextRender = true;
    errors = vi.spyOn(console, 'error').mockImplementation(() => undefined);
  });
  afterEach(() => {
    cleanup();
    vi.restoreAllMocks();
  });

  it('replaces the page with the recovery screen, logs and reports the error', () => {
    render(
      <ErrorBoundary>
        <Fragile />
      </ErrorBoundary>,
    );

    expect(screen.getByRole('heading', { name: 'Quorvane ran into an error' })).toBeInTheDocument();
    expect(
      screen.getByText('Something unexpected happened and Quorvane needs to recover. Your account is safe.'),
    ).toBeInTheDocument();
    expect(errors).toHaveBeenCalledWith(
      '[ErrorBoundary] Caught error:',
      expect.objectContaining({ message: 'the list broke' }),
      expect.objectContaining({ componentStack: expect.any(String) }),
    );
    expect(captureCrashReport).toHaveBeenCalledWith(expect.objectContaining({ message: 'the list broke' }), {
      componentStack: expect.any(String),
    });
  });

  it('offers a mail to support with the error message', () => {
    render(
      <ErrorBoundary>
        <Fragile />
      </ErrorBoundary>,
    );
    const link = screen.getByRole('link', { name: 'Contact support' });
    const address = new URL(link.getAttribute('href')!);

    expect(address.protocol).toBe('mailto:');
    expect(address.searchParams.get('subject')).toBe('Quorvane desktop crash');
    expect(address.searchParams.get('body')).toBe('I hit an error in Quorvane desktop.\n\nDetails:\nthe list broke');
    expect(link).toHaveAttribute('target', '_blank');
    expect(screen.getByRole('button', { name: 'Reload Quorvane' })).toBeInTheDocument();
  });

  it('draws the children afresh on "Try again"', async () => {
    render(
      <ErrorBoundary>
        <Fragile />
      </ErrorBoundary>,
    );
    failNextRender = false;

    await userEvent.click(screen.getByRole('button', { name: 'Try again' }));

    expect(screen.getByText('mounted')).toBeInTheDocument();
    expect(screen.queryByText('Quorvane ran into an error')).not.toBeInTheDocument();
  });
});
