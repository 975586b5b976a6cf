import { describe, expect, it } from 'vitest';
import {
  CENTER,
  createStars,
  fbm,
  formatElapsed,
  hash,
  noise2D,
  orbFrame,
  orbParams,
  ORB_RADIUS,
  pulseRings,
  rgba,
  SILENT_LEVELS,
  smoothLevels,
  sphereOutline,
  starSprites,
  type OrbLevels,
  type StarParticle,
} from './orbMath';

const FULL: OrbLevels = { al: 1, bl: 1, ml: 1, tl: 1 };

/** The same hash with an exact 32-bit multiplication, to show where the rounded product differs. */
function hashWithExactProduct(x: number, y: number): number {
  const a = ((x | 0) * 374761393 + (y | 0) * 668265263) | 0;
  const b = a ^ (a >> 13);
  const c = Math.imul(b, 1274126177);
  const e = c ^ (c >> 16);
  return (e & 2147483647) / 2147483647;
}

function lattice(step: number, span: number): [number, number][] {
  const points: [number, number][] = [];
  for (let x = -span; x <= span; x += step) for (let y = -span; y <= span; y += step) points.push([x, y]);
  return points;
}

describe('value noise', () => {
  it('hashes lattice points to values from 0 to 1, rounding the large product as a double does', () => {
    const values = lattice(1, 40).map(([x, y]) => hash(x, y));
    expect(Math.min(...values)).toBeGreaterThanOrEqual(0);
    expect(Math.max(...values)).toBeLessThanOrEqual(1);
    expect(hash(0, 0)).toBe(0);
    expect(hash(7, -3)).toBe(hash(7, -3));
    // Fractions truncate toward zero, as the lattice is whole numbers anyway.
    expect(hash(2.9, -1.9)).toBe(hash(2, -1));
    // The double-precision product loses its lowest bits for most points; an exact multiply would not.
    const differing = lattice(1, 10).filter(([x, y]) => hash(x, y) !== hashWithExactProduct(x, y));
    expect(differing.length).toBeGreaterThan(100);
  });

  it('interpolates smoothly between lattice values', () => {
    expect(noise2D(3, 5)).toBe(hash(3, 5));
    expect(noise2D(-2, 4)).toBe(hash(-2, 4));
    // Continuous: a tiny step across a lattice line changes the value only a little.
    expect(Math.abs(noise2D(3 - 1e-9, 5.5) - noise2D(3 + 1e-9, 5.5))).toBeLessThan(1e-6);
  });

  it('keeps fbm between -0.4375 and 0.4375', () => {
    const values = lattice(0.173, 12).map(([x, y]) => fbm(x, y));
    expect(Math.min(...values)).toBeGreaterThanOrEqual(-0.4375);
    expect(Math.max(...values)).toBeLessThanOrEqual(0.4375);
    // And it does vary: the sphere's outline is not a circle.
    expect(Math.max(...values) - Math.min(...values)).toBeGreaterThan(0.3);
  });
});

describe('stars', () => {
  it.each([
    ['lowest', () => 0],
    ['highest', () => 0.999_999],
  ])('creates 50 inner and 35 outer stars within their ranges (%s draws)', (_case, random) => {
    const stars = createStars(random);
    expect(stars).toHaveLength(85);
    type Ranges = Record<string, readonly [number, number]>;
    const within = (star: StarParticle, ranges: Ranges) =>
      Object.entries(ranges).every(([key, [low, high]]) => {
        const value = star[key as keyof StarParticle];
        return value >= low && value < high;
      });
    const turn: Ranges = { angle: [0, 2 * Math.PI], twinkleOffset: [0, 2 * Math.PI] };
    const inner: Ranges = {
      radius: [92, 120],
      size: [0.8, 2.6],
      speed: [0.12, 0.3],
      brightness: [0.5, 1],
      twinkleSpeed: [1.5, 3.5],
    };
    const outer: Ranges = {
      radius: [125, 175],
      size: [0.5, 1.7],
      speed: [0.02, 0.08],
      brightness: [0.2, 0.55],
      twinkleSpeed: [0.8, 2.3],
    };
    expect(stars.slice(0, 50).every((star) => within(star, { ...inner, ...turn }))).toBe(true);
    expect(stars.slice(50).every((star) => within(star, { ...outer, ...turn }))).toBe(true);
  });

  const star = (radius: number, extra: Partial<StarParticle> = {}): StarParticle => ({
    angle: 0,
    radius,
    size: 2,
    speed: 1,
    brightness: 1,
    twinkleSpeed: 0,
    twinkleOffset: Math.PI / 2,
    ...extra,
  });

  it('moves stars below 118 at the inner speed and the rest, 118 and 119 included, at the outer speed', () => {
    const params = orbParams('idle', 0, SILENT_LEVELS);
    const t = 10;
    const [inner, edge, outer] = starSprites([star(117.9), star(118), star(150)], t, CENTER, 1, params);
    const angleOf = (sprite: { x: number; y: number }) => Math.atan2((sprite.y - CENTER) / 0.87, sprite.x - CENTER);
    expect(angleOf(inner!)).toBeCloseTo(t * 0.08);
    expect(angleOf(edge!)).toBeCloseTo(t * 0.02);
    expect(angleOf(outer!)).toBeCloseTo(t * 0.02);
  });

  it('squashes orbits vertically, widens them with loudness and skips stars too faint to see', () => {
    const loud = orbParams('recording', 0, FULL);
    const [bottom] = starSprites([star(100, { angle: Math.PI / 2 })], 0, 200, 1, loud);
    expect(bottom!.y - 200).toBeCloseTo(100 * 1.12 * 0.87);
    expect(bottom!.size).toBeCloseTo(2 * 1.3);
    // twinkle = 0.4 + 0.6 sin(-pi/2) = -0.2: a negative brightness is skipped, as is one below 0.04.
    const dark = star(100, { twinkleOffset: -Math.PI / 2 });
    const faint = star(100, { brightness: 0.08 });
    expect(starSprites([dark, faint], 0, CENTER, 1, orbParams('idle', 0, SILENT_LEVELS))).toEqual([]);
  });
});

describe('levels and state parameters', () => {
  it('eases the smoothed levels by 12 % of the gap per frame', () => {
    const once = smoothLevels(SILENT_LEVELS, { al: 1, bl: 0.5, ml: 0, tl: 1 });
    expect(once).toEqual({ al: 0.12, bl: 0.06, ml: 0, tl: 0.12 });
    let level = SILENT_LEVELS;
    for (let frame = 0; frame < 60; frame++) level = smoothLevels(level, FULL);
    expect(level.al).toBeGreaterThan(0.999);
    // After the recording, the effects fade out over a few frames rather than at once.
    expect(smoothLevels(FULL, SILENT_LEVELS).al).toBeCloseTo(0.88);
  });

  it('at rest breathes by at most 1.2 % and ripples the outline by at most 0.7 pixels', () => {
    let widest = 0;
    let deepest = 0;
    for (let t = 0; t < 20; t += 0.05) {
      const frame = orbFrame('idle', t, SILENT_LEVELS, []);
      deepest = Math.max(deepest, Math.abs(frame.breathe - 1));
      for (let i = 0; i < frame.outline.length; i += 2) {
        const r = Math.hypot(frame.outline[i]! - CENTER, frame.outline[i + 1]! - frame.orbY);
        widest = Math.max(widest, Math.abs(r - frame.sphereRadius));
      }
    }
    expect(deepest).toBeLessThanOrEqual(0.012);
    expect(deepest).toBeGreaterThan(0.0119);
    expect(widest).toBeLessThanOrEqual(2 * 0.8 * 0.4375);
  });

  it('while recording at full levels ripples up to 4.8 pixels, cycles rings at 0.6 per second and breathes 6 %', () => {
    const params = orbParams('recording', 0, FULL);
    expect(params.rippleAmplitude * 2 * 0.4375).toBeCloseTo(4.8, 1);
    expect(params.ringSpeed).toBeCloseTo(0.6);
    expect(params.breathDepth).toBeCloseTo(0.06);
    // The sphere breathes at 1.5 rad/s: at t = pi / 3 the sine is 1.
    expect(orbFrame('recording', Math.PI / 3, FULL, []).breathe).toBeCloseTo(1.06);
  });

  it('uses the levels only while recording, apart from the outer glow and the bloom', () => {
    for (const state of ['idle', 'processing'] as const) {
      const quiet = orbFrame(state, 3, SILENT_LEVELS, []);
      const loud = orbFrame(state, 3, FULL, []);
      expect(loud.params).toEqual(quiet.params);
      expect(loud.outline).toEqual(quiet.outline);
      expect(loud.outerGlowRadius).toBe(187);
      expect(loud.bloomBlur).toBe(60);
      expect(loud.secondBloomAlpha).toBeCloseTo(0.32);
      expect(loud.secondBloomBlur).toBe(75);
    }
  });

  it('spins the sphere at 1.5 rad/s and holds it still in height while processing', () => {
    expect(orbParams('processing', 2, SILENT_LEVELS).rotation).toBe(3);
    expect(orbParams('idle', 2, SILENT_LEVELS).rotation).toBeCloseTo(0.24);
    expect(orbFrame('processing', 1.7, SILENT_LEVELS, []).orbY).toBe(CENTER);
    expect(orbFrame('idle', Math.PI / 1.2, SILENT_LEVELS, []).orbY).toBeCloseTo(CENTER + 5);
  });

  it('turns the outline with the rotation offset', () => {
    const params = { rotation: 0, noiseSpeed: 0, rippleAmplitude: 3 };
    const still = sphereOutline(ORB_RADIUS, CENTER, 0, params);
    const turned = sphereOutline(ORB_RADIUS, CENTER, 0, { ...params, rotation: (2 * Math.PI) / 120 });
    expect(still).toHaveLength(242);
    expect([still[240], still[241]]).toEqual([still[0], expect.closeTo(still[1]!, 9)]);
    // One step of rotation moves the noise one point along: the radius at point i appears at point i - 1.
    const radius = (points: Float64Array, i: number) =>
      Math.hypot(points[2 * i]! - CENTER, points[2 * i + 1]! - CENTER);
    expect(radius(turned, 10)).toBeCloseTo(radius(still, 11));
  });
});

describe('pulse rings', () => {
  it('expand from the sphere and fade, and are skipped when too faint', () => {
    const params = orbParams('idle', 0, SILENT_LEVELS);
    // t = 0: phases 0, 0.33, 0.66; the first has alpha 0 and is skipped.
    const rings = pulseRings(0, 1, params);
    expect(rings).toHaveLength(2);
    expect(rings[0]!.radius).toBeCloseTo(82 + 85 * 0.33);
    expect(rings[0]!.alpha).toBeCloseTo(1 * 0.67 * 0.12);
    expect(rings[1]!.lineWidth).toBeCloseTo(1.5 - 0.8 * 0.66);
  });
});

describe('text and colour', () => {
  it.each([
    [0, '0:00'],
    [9, '0:09'],
    [59, '0:59'],
    [65, '1:05'],
    [600, '10:00'],
    [-3, '0:00'],
    [Number.NaN, '0:00'],
  ])('shows %s seconds as %s', (seconds, text) => {
    expect(formatElapsed(seconds)).toBe(text);
  });

  it('counts an alpha above 1 as 1', () => {
    expect(rgba([168, 85, 247, 1.3])).toBe('rgba(168,85,247,1)');
    expect(rgba([1, 2, 3, 0.25])).toBe('rgba(1,2,3,0.25)');
  });
});
