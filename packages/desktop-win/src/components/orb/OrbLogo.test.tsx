import '@testing-library/jest-dom/vitest';
import { act, cleanup, fireEvent, render, screen } from '@testing-library/react';
import { afterEach, describe, expect, it, vi } from 'vitest';
import { brightenPixels, OrbLogo } from './OrbLogo';

afterEach(() => {
  cleanup();
  vi.restoreAllMocks();
});

/** A 2D context that draws nothing but hands out pixels to read, as a real one does. */
function workingContext() {
  return {
    drawImage: vi.fn(),
    clearRect: vi.fn(),
    putImageData: vi.fn(),
    getImageData: (_x: number, _y: number, w: number, h: number) => ({ data: new Uint8ClampedArray(w * h * 4) }),
  } as unknown as CanvasRenderingContext2D;
}

function glowCanvases(container: HTMLElement) {
  return [...container.querySelectorAll('canvas')];
}

describe('OrbLogo', () => {
  it.each([
    ['black stays black', 0, 2.2, 0],
    ['a mid tone is brightened, then its contrast raised', 100, 2.2, 229],
    ['a light tone saturates at white', 200, 2.5, 255],
  ])('brightens like the filter functions: %s', (_case, value, brightness, expected) => {
    const pixels = new Uint8ClampedArray([value, value, value, 77]);
    brightenPixels(pixels, brightness);
    expect([...pixels]).toEqual([expected, expected, expected, 77]);
  });

  it('once the logo has loaded, shows the painted glow pulsing in place of the filtered logo', () => {
    vi.spyOn(HTMLCanvasElement.prototype, 'getContext').mockImplementation(() => workingContext());
    const { container } = render(<OrbLogo />);
    const logo = screen.getByRole('img', { name: 'Quorvane' });
    expect(glowCanvases(container).every((canvas) => canvas.hidden)).toBe(true);

    fireEvent.load(logo);
    expect(logo).toHaveClass('opacity-0');
    expect(logo).not.toHaveClass('animate-orb-logo-glow');
    const [calm, bright] = glowCanvases(container);
    expect(calm).not.toHaveAttribute('hidden');
    expect(bright).toHaveClass('animate-orb-logo-glow-fade');
    expect(bright).toHaveAttribute('aria-hidden', 'true');
  });

  it("animates the logo's own filter where nothing can be painted", () => {
    vi.spyOn(HTMLCanvasElement.prototype, 'getContext').mockReturnValue(null);
    const { container } = render(<OrbLogo />);
    const logo = screen.getByRole('img', { name: 'Quorvane' });
    fireEvent.load(logo);
    expect(logo).toHaveClass('animate-orb-logo-glow');
    expect(glowCanvases(container).every((canvas) => canvas.hidden)).toBe(true);
  });

  it('holds the pulse while the page is hidden', () => {
    let hidden = false;
    vi.spyOn(document, 'hidden', 'get').mockImplementation(() => hidden);
    vi.spyOn(HTMLCanvasElement.prototype, 'getContext').mockImplementation(() => workingContext());
    const { container } = render(<OrbLogo />);
    fireEvent.load(screen.getByRole('img', { name: 'Quorvane' }));
    const bright = glowCanvases(container)[1]!;
    expect(bright.style.animationPlayState).toBe('running');

    hidden = true;
    act(() => {
      document.dispatchEvent(new Event('visibilitychange'));
    });
    expect(bright.style.animationPlayState).toBe('paused');
  });
});
