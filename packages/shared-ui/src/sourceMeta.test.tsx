import { render, screen } from '@testing-library/react';
import { describe, expect, it } from 'vitest';
import { SOURCE_META, getSourceMeta } from './sourceMeta.js';
import { SourceEmblem } from './SourceEmblem.js';

describe('getSourceMeta', () => {
  it('gives every listed source its own label and tooltip', () => {
    expect(getSourceMeta('mobile-ios')).toEqual({ label: 'iPhone', tooltip: 'Created on iPhone' });
    expect(getSourceMeta('desktop-win')).toEqual({ label: 'Windows', tooltip: 'Created on Windows desktop' });
    expect(getSourceMeta('api')).toEqual({ label: 'API', tooltip: 'Created via the API' });
    expect(Object.keys(SOURCE_META)).toHaveLength(8);
  });

  it.each([null, undefined, '', 'desktop', 'toString', '__proto__'])('treats %j as unknown', (source) => {
    expect(getSourceMeta(source)).toEqual({ label: 'Unknown', tooltip: 'Origin device not recorded' });
  });
});

describe('SourceEmblem', () => {
  it('is an image named and titled by the tooltip, 14 px by default with a 2 px round stroke', () => {
    render(<SourceEmblem source="web" />);
    const emblem = screen.getByRole('img', { name: 'Created via the web companion' });
    expect(emblem.getAttribute('width')).toBe('14');
    expect(emblem.getAttribute('viewBox')).toBe('0 0 24 24');
    expect(emblem.getAttribute('fill')).toBe('none');
    expect(emblem.getAttribute('stroke')).toBe('currentColor');
    expect(emblem.getAttribute('stroke-width')).toBe('2');
    expect(emblem.getAttribute('stroke-linecap')).toBe('round');
    expect(emblem.getAttribute('stroke-linejoin')).toBe('round');
    expect(emblem.querySelector('title')?.textContent).toBe('Created via the web companion');
  });

  it('takes its size and colour', () => {
    render(<SourceEmblem source="api" size={12} color="#ff0000" />);
    const emblem = screen.getByRole('img', { name: 'Created via the API' });
    expect(emblem.getAttribute('height')).toBe('12');
    expect(emblem.getAttribute('stroke')).toBe('#ff0000');
  });

  it('draws four panes for Windows and the question mark for an unlisted source', () => {
    const { container } = render(
      <>
        <SourceEmblem source="desktop-win" />
        <SourceEmblem source="desktop" />
      </>,
    );
    const [windows, unknown] = Array.from(container.querySelectorAll('svg'));
    expect(windows?.querySelectorAll('rect')).toHaveLength(4);
    expect(unknown?.getAttribute('aria-label')).toBe('Origin device not recorded');
    expect(unknown?.querySelector('path')?.getAttribute('d')).toBe('M9.5 9a2.5 2.5 0 1 1 4.5 1.5c-.75.5-2 1-2 2.5');
  });
});
