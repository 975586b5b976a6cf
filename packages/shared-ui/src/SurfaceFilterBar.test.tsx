import { fireEvent, render, screen } from '@testing-library/react';
import { describe, expect, it, vi } from 'vitest';
import { SurfaceFilterBar } from './SurfaceFilterBar.js';

const pills = () => screen.getAllByRole('button').map((pill) => pill.textContent);

describe('SurfaceFilterBar', () => {
  it.each([
    ['no list', undefined, ['All surfaces', 'iPhone', 'Android', 'Browser', 'Windows', 'Mac', 'Web', 'API']],
    ['an empty list', [], ['All surfaces']],
    ['unknown alone', ['unknown'], ['All surfaces']],
    ['two surfaces out of order', ['desktop-win', 'mobile-ios', 'nonsense'], ['All surfaces', 'iPhone', 'Windows']],
  ])('with %s shows %j', (_, availableSources, expected) => {
    render(<SurfaceFilterBar value="all" onChange={() => undefined} availableSources={availableSources} />);
    expect(pills()).toEqual(expected);
  });

  it('marks the active pill pressed and reports every click, the active pill included', () => {
    const onChange = vi.fn();
    render(<SurfaceFilterBar value="web" onChange={onChange} allLabel="All" />);
    expect(screen.getByRole('button', { name: 'Web' }).getAttribute('aria-pressed')).toBe('true');
    expect(screen.getByRole('button', { name: 'All' }).getAttribute('aria-pressed')).toBe('false');
    fireEvent.click(screen.getByRole('button', { name: 'Web' }));
    fireEvent.click(screen.getByRole('button', { name: 'Mac' }));
    expect(onChange.mock.calls).toEqual([['web'], ['desktop-mac']]);
  });

  it('lets each style slot replace only its own default', () => {
    render(
      <SurfaceFilterBar value="all" onChange={() => undefined} className="extra" classes={{ pillActive: 'on' }} />,
    );
    const all = screen.getByRole('button', { name: 'All surfaces' });
    const web = screen.getByRole('button', { name: 'Web' });
    expect(all.className).toMatch(/ on$/);
    expect(all.className).toContain('rounded-full');
    expect(web.className).toContain('text-muted-foreground');
    expect(all.parentElement?.className).toContain('extra');
  });
});
