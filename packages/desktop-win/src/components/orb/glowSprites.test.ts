import { afterEach, describe, expect, it, vi } from 'vitest';
import { backdropKey, bloomSprite, bloomSpriteKey, haloSprite, haloSpriteKey, steadyBackdrop } from './glowSprites';
import type { GradientStops } from './orbMath';

const PURPLE = [168, 85, 247] as const;
const INDIGO = [99, 102, 241] as const;
const FILL: GradientStops = [
  [0, [220, 190, 255, 0.95]],
  [1, [76, 29, 149, 0.9]],
];
const OTHER_FILL: GradientStops = [
  [0, [210, 218, 255, 0.93]],
  [1, [55, 48, 163, 0.88]],
];

afterEach(() => vi.restoreAllMocks());

describe('glow sprite keys', () => {
  it.each([
    ['blurs within the same whole pixel', bloomSpriteKey(PURPLE, FILL, 41.6), bloomSpriteKey(PURPLE, FILL, 42.4), true],
    ['blurs a pixel apart', bloomSpriteKey(PURPLE, FILL, 41), bloomSpriteKey(PURPLE, FILL, 42), false],
    ['another colour', bloomSpriteKey(PURPLE, FILL, 40), bloomSpriteKey(INDIGO, FILL, 40), false],
    ['another sphere fill', bloomSpriteKey(PURPLE, FILL, 40), bloomSpriteKey(PURPLE, OTHER_FILL, 40), false],
    ['halo colours', haloSpriteKey(PURPLE), haloSpriteKey(INDIGO), false],
  ])('%s: shared %s', (_case, a, b, shared) => {
    expect(a === b).toBe(shared);
  });
});

describe('glow sprites', () => {
  it('renders each sprite once and hands out the same image afterwards', () => {
    const shadowBlurs: number[] = [];
    const ctx = new Proxy<Record<string | symbol, unknown>>(
      {},
      {
        get: (target, key) => target[key] ?? (() => ({ addColorStop: () => undefined })),
        set(target, key, value) {
          if (key === 'shadowBlur') shadowBlurs.push(value as number);
          target[key] = value;
          return true;
        },
      },
    );
    vi.spyOn(HTMLCanvasElement.prototype, 'getContext').mockImplementation(
      () => ctx as unknown as CanvasRenderingContext2D,
    );

    const first = bloomSprite(PURPLE, FILL, 50.2);
    expect(bloomSprite(PURPLE, FILL, 49.8)).toBe(first);
    expect(bloomSprite(PURPLE, FILL, 51)).not.toBe(first);
    expect(haloSprite(PURPLE)).toBe(haloSprite(PURPLE));
    // Three images made: two blooms (blur 50 and 51 at a quarter of the resolution) and one halo.
    expect(shadowBlurs).toEqual([12.5, 12.75, 6]);
    // The image is large enough for the blur to fade out: the disc plus 1.5 blurs on each side.
    expect(first!.half).toBeGreaterThanOrEqual(82 + 1.5 * 50);
    expect(first!.image.width).toBe(Math.ceil(2 * first!.half * 0.25));
  });

  it('draws nothing when no drawing context can be had', () => {
    vi.spyOn(HTMLCanvasElement.prototype, 'getContext').mockReturnValue(null);
    expect(bloomSprite(INDIGO, OTHER_FILL, 63)).toBeNull();
  });
});

describe('the steady backdrop', () => {
  it('is painted once the glows have looked the same twice in a row, and again when they change', () => {
    vi.spyOn(HTMLCanvasElement.prototype, 'getContext').mockImplementation(
      () => ({ setTransform: () => undefined }) as unknown as CanvasRenderingContext2D,
    );
    const paint = vi.fn();
    const rest = backdropKey(172, FILL, OTHER_FILL);
    expect(backdropKey(172.01, FILL, OTHER_FILL)).toBe(rest);
    expect(steadyBackdrop(rest, 187, 2, paint)).toBeNull();
    const image = steadyBackdrop(rest, 187, 2, paint);
    expect(image?.width).toBe(748);
    expect(steadyBackdrop(rest, 187, 2, paint)).toBe(image);
    expect(paint).toHaveBeenCalledTimes(1);

    // While recording the glows change with every frame: they are painted directly.
    expect(steadyBackdrop(backdropKey(175, FILL, OTHER_FILL), 187, 2, paint)).toBeNull();
    expect(steadyBackdrop(backdropKey(176, FILL, OTHER_FILL), 187, 2, paint)).toBeNull();
    expect(paint).toHaveBeenCalledTimes(1);
  });
});
