/**
 * The recording orb's picture as numbers: value noise, the stars, the per-state parameters, the
 * level smoothing and the shapes of one frame. Nothing here touches a canvas, so every rule can be
 * checked directly; `drawOrb` turns these numbers into paint.
 */

export type OrbState = 'idle' | 'recording' | 'processing';

export const CANVAS_SIZE = 360;
export const BUTTON_SIZE = 136;
export const ORB_RADIUS = 82;
export const CENTER = CANVAS_SIZE / 2;

/** A colour as red, green, blue (0 to 255) and alpha (0 to 1). */
export type Rgba = readonly [number, number, number, number];
type Rgb = readonly [number, number, number];

/** CSS text of a colour; an alpha above 1 counts as 1. */
export function rgba([r, g, b, a]: Rgba): string {
  return `rgba(${r},${g},${b},${Math.min(1, Math.max(0, a))})`;
}

const withAlpha = ([r, g, b]: Rgb, a: number): Rgba => [r, g, b, a];

// ---- value noise ----

const lerp = (a: number, b: number, f: number) => a + (b - a) * f;
const smoothstep = (f: number) => f * f * (3 - 2 * f);

/**
 * A pseudo-random value from 0 to 1 for a lattice point. The products are formed in double
 * precision before truncation to 32 bits (`| 0` is exactly that truncation), so the lowest bits of
 * the large product are rounded rather than wrapped.
 */
export function hash(x: number, y: number): number {
  const h = (x | 0) * 374761393 + (y | 0) * 668265263;
  const a = h | 0;
  const b = a ^ (a >> 13);
  const c = (b * 1274126177) | 0;
  const e = c ^ (c >> 16);
  return (e & 2147483647) / 2147483647;
}

export function noise2D(x: number, y: number): number {
  const ix = Math.floor(x);
  const iy = Math.floor(y);
  const fx = smoothstep(x - ix);
  const fy = smoothstep(y - iy);
  return lerp(lerp(hash(ix, iy), hash(ix + 1, iy), fx), lerp(hash(ix, iy + 1), hash(ix + 1, iy + 1), fx), fy);
}

/** Three octaves of noise centred on 0: between -0.4375 and 0.4375. */
export function fbm(x: number, y: number): number {
  let sum = 0;
  let amplitude = 0.5;
  let frequency = 1;
  for (let octave = 0; octave < 3; octave++) {
    sum += amplitude * (noise2D(x * frequency, y * frequency) - 0.5);
    frequency *= 2;
    amplitude /= 2;
  }
  return sum;
}

// ---- stars ----

export interface StarParticle {
  angle: number;
  radius: number;
  size: number;
  speed: number;
  brightness: number;
  twinkleSpeed: number;
  twinkleOffset: number;
}

type Range = readonly [number, number];
interface StarGroup {
  count: number;
  radius: Range;
  size: Range;
  speed: Range;
  brightness: Range;
  twinkleSpeed: Range;
}

const STAR_GROUPS: readonly StarGroup[] = [
  // The inner ring, close around the sphere.
  {
    count: 50,
    radius: [92, 120],
    size: [0.8, 2.6],
    speed: [0.12, 0.3],
    brightness: [0.5, 1],
    twinkleSpeed: [1.5, 3.5],
  },
  // The outer ambience, faint and slow.
  {
    count: 35,
    radius: [125, 175],
    size: [0.5, 1.7],
    speed: [0.02, 0.08],
    brightness: [0.2, 0.55],
    twinkleSpeed: [0.8, 2.3],
  },
];

/** The 85 stars; `random` gives values from 0 (inclusive) to 1 (exclusive). */
export function createStars(random: () => number = Math.random): StarParticle[] {
  const pick = ([low, high]: Range) => low + random() * (high - low);
  return STAR_GROUPS.flatMap((group) =>
    Array.from({ length: group.count }, () => ({
      angle: pick([0, 2 * Math.PI]),
      radius: pick(group.radius),
      size: pick(group.size),
      speed: pick(group.speed),
      brightness: pick(group.brightness),
      twinkleSpeed: pick(group.twinkleSpeed),
      twinkleOffset: pick([0, 2 * Math.PI]),
    })),
  );
}

/** Stars created between 118 and 120 belong to the inner ring but move at the outer speed. */
const INNER_STAR_LIMIT = 118;

// ---- levels ----

export interface OrbLevels {
  /** Overall loudness. */
  al: number;
  bl: number;
  ml: number;
  tl: number;
}

export const SILENT_LEVELS: OrbLevels = Object.freeze({ al: 0, bl: 0, ml: 0, tl: 0 });

/** The analyser's four levels as the picture takes them. */
export interface LevelInput {
  audioLevel: number;
  bassLevel: number;
  midLevel: number;
  trebleLevel: number;
}

/** A level as the picture takes it: a number from 0 to 1, whatever the analyser gave. */
const unit = (value: number) => (Number.isFinite(value) ? Math.min(1, Math.max(0, value)) : 0);

export function orbLevels({ audioLevel, bassLevel, midLevel, trebleLevel }: LevelInput): OrbLevels {
  return { al: unit(audioLevel), bl: unit(bassLevel), ml: unit(midLevel), tl: unit(trebleLevel) };
}
const SMOOTHING = 0.12;

/** One frame's easing of the smoothed levels towards the inputs. */
export function smoothLevels(smoothed: OrbLevels, input: OrbLevels): OrbLevels {
  const ease = (from: number, to: number) => from + (to - from) * SMOOTHING;
  return {
    al: ease(smoothed.al, input.al),
    bl: ease(smoothed.bl, input.bl),
    ml: ease(smoothed.ml, input.ml),
    tl: ease(smoothed.tl, input.tl),
  };
}

// ---- state parameters ----

interface OrbParams {
  floatOffset: number;
  breathSpeed: number;
  breathDepth: number;
  ringSpeed: number;
  ringAlpha: number;
  ringColor: Rgb;
  haloAlpha: number;
  haloShadow: Rgba;
  rippleAmplitude: number;
  noiseSpeed: number;
  rotation: number;
  bloomShadow: Rgba;
  innerStarSpeed: number;
  outerStarSpeed: number;
  starBrightness: number;
  starOrbit: number;
  starSize: number;
  starColor: Rgb;
}

const VIOLET: Rgb = [139, 92, 246];
const PURPLE: Rgb = [168, 85, 247];
const LILAC: Rgb = [192, 132, 252];
const INDIGO: Rgb = [99, 102, 241];
const PERIWINKLE: Rgb = [165, 180, 252];

export function orbParams(state: OrbState, t: number, { al, bl, ml, tl }: OrbLevels): OrbParams {
  const calm = {
    breathSpeed: 0.8,
    breathDepth: 0.012,
    ringColor: VIOLET,
    haloShadow: withAlpha(VIOLET, 0.2),
    bloomShadow: withAlpha(INDIGO, 0.4),
    starOrbit: 1,
    starSize: 1,
    starColor: PERIWINKLE,
  };
  if (state === 'recording') {
    return {
      floatOffset: 5 * Math.sin(0.6 * t),
      breathSpeed: 1.5,
      breathDepth: 0.025 + 0.035 * bl,
      ringSpeed: 0.35 + 0.25 * bl,
      ringAlpha: 0.3 + 0.25 * ml,
      ringColor: LILAC,
      haloAlpha: 0.2 + 0.15 * ml,
      haloShadow: withAlpha(PURPLE, 0.3),
      rippleAmplitude: 1.5 + 4 * bl,
      noiseSpeed: 0.5 + 0.3 * al,
      rotation: 0.12 * t,
      bloomShadow: withAlpha(PURPLE, 0.5 + 0.2 * al),
      innerStarSpeed: 0.35 + 0.5 * al,
      outerStarSpeed: 0.08 + 0.15 * al,
      starBrightness: 0.8 + 0.35 * tl,
      starOrbit: 1 + 0.12 * al,
      starSize: 1 + 0.3 * tl,
      starColor: LILAC,
    };
  }
  if (state === 'processing') {
    return {
      ...calm,
      floatOffset: 0,
      ringSpeed: 0.5,
      ringAlpha: 0.25,
      haloAlpha: 0.15,
      rippleAmplitude: 2.5,
      noiseSpeed: 1.2,
      rotation: 1.5 * t,
      innerStarSpeed: 0.6,
      outerStarSpeed: 0.2,
      starBrightness: 0.5,
    };
  }
  return {
    ...calm,
    floatOffset: 5 * Math.sin(0.6 * t),
    ringSpeed: 0.18,
    ringAlpha: 0.12,
    haloAlpha: 0.1,
    rippleAmplitude: 0.8,
    noiseSpeed: 0.25,
    rotation: 0.12 * t,
    innerStarSpeed: 0.08,
    outerStarSpeed: 0.02,
    starBrightness: 0.45,
  };
}

// ---- one frame's shapes ----

export type GradientStops = readonly (readonly [offset: number, color: Rgba])[];

interface Ring {
  radius: number;
  alpha: number;
  lineWidth: number;
}

interface StarSprite {
  x: number;
  y: number;
  size: number;
  bright: number;
}

export interface OrbFrame {
  orbY: number;
  breathe: number;
  /** The sphere's resting radius times the breathing. */
  sphereRadius: number;
  outerGlowRadius: number;
  outerGlow: GradientStops;
  innerGlow: GradientStops;
  rings: Ring[];
  haloRadius: number;
  /** Flat x, y pairs of the sphere's outline, 121 points, the last on the first. */
  outline: Float64Array;
  sphereFill: GradientStops;
  bloomBlur: number;
  secondBloomAlpha: number;
  secondBloomBlur: number;
  stars: StarSprite[];
  params: OrbParams;
}

export const INNER_GLOW_RADIUS = 122;
const OUTLINE_SEGMENTS = 120;

function outerGlowStops(state: OrbState, t: number, al: number): GradientStops {
  if (state === 'recording') {
    return [
      [0, withAlpha(PURPLE, 0.28 + 0.18 * al)],
      [0.35, withAlpha(VIOLET, 0.14 + 0.08 * al)],
      [0.65, withAlpha(INDIGO, 0.04 + 0.02 * al)],
      [1, [79, 70, 229, 0]],
    ];
  }
  if (state === 'processing') {
    const p = 0.5 + 0.5 * Math.sin(3 * t);
    return [
      [0, withAlpha(PURPLE, 0.22 + 0.12 * p)],
      [0.35, withAlpha(VIOLET, 0.1 + 0.06 * p)],
      [0.65, withAlpha(INDIGO, 0.03)],
      [1, [79, 70, 229, 0]],
    ];
  }
  return [
    [0, [124, 58, 237, 0.2]],
    [0.35, withAlpha(INDIGO, 0.1)],
    [0.65, [79, 70, 229, 0.03]],
    [1, [79, 70, 229, 0]],
  ];
}

function innerGlowStops(state: OrbState, al: number): GradientStops {
  if (state === 'recording') {
    return [
      [0, withAlpha(LILAC, 0.3 + 0.12 * al)],
      [0.5, withAlpha(PURPLE, 0.12 + 0.06 * al)],
      [1, withAlpha(VIOLET, 0)],
    ];
  }
  return [
    [0, withAlpha(VIOLET, 0.22)],
    [0.5, withAlpha(INDIGO, 0.08)],
    [1, [79, 70, 229, 0]],
  ];
}

const RECORDING_SPHERE: GradientStops = [
  [0, [220, 190, 255, 0.95]],
  [0.15, [192, 132, 252, 0.94]],
  [0.4, [139, 92, 246, 0.96]],
  [0.7, [109, 40, 217, 0.94]],
  [1, [76, 29, 149, 0.9]],
];
const CALM_SPHERE: GradientStops = [
  [0, [210, 218, 255, 0.93]],
  [0.15, [167, 139, 250, 0.92]],
  [0.4, [99, 102, 241, 0.95]],
  [0.7, [79, 70, 229, 0.93]],
  [1, [55, 48, 163, 0.88]],
];

/** The sphere's deformed outline: fbm noise around the circle, turning with the rotation offset. */
export function sphereOutline(
  radius: number,
  orbY: number,
  t: number,
  { rotation, noiseSpeed, rippleAmplitude }: Pick<OrbParams, 'rotation' | 'noiseSpeed' | 'rippleAmplitude'>,
): Float64Array {
  const points = new Float64Array((OUTLINE_SEGMENTS + 1) * 2);
  const drift = 0.2 * noiseSpeed * t;
  for (let i = 0; i <= OUTLINE_SEGMENTS; i++) {
    const a = (2 * Math.PI * i) / OUTLINE_SEGMENTS;
    const n = fbm(2.5 * Math.cos(a + rotation) + drift, 2.5 * Math.sin(a + rotation) + drift);
    const r = radius + 2 * rippleAmplitude * n;
    points[2 * i] = CENTER + r * Math.cos(a);
    points[2 * i + 1] = orbY + r * Math.sin(a);
  }
  return points;
}

export function pulseRings(t: number, breathe: number, { ringSpeed, ringAlpha }: OrbParams): Ring[] {
  const rings: Ring[] = [];
  for (let i = 0; i < 3; i++) {
    const cycle = t * ringSpeed + 0.33 * i;
    const phase = cycle - Math.floor(cycle);
    const alpha = Math.min(1, 5 * phase) * (1 - phase) * ringAlpha;
    if (alpha > 0.01) rings.push({ radius: ORB_RADIUS * breathe + 85 * phase, alpha, lineWidth: 1.5 - 0.8 * phase });
  }
  return rings;
}

export function starSprites(
  stars: readonly StarParticle[],
  t: number,
  orbY: number,
  breathe: number,
  params: OrbParams,
) {
  const sprites: StarSprite[] = [];
  for (const star of stars) {
    const speed = star.radius < INNER_STAR_LIMIT ? params.innerStarSpeed : params.outerStarSpeed;
    const angle = star.angle + t * speed * star.speed;
    const twinkle = 0.4 + 0.6 * Math.sin(t * star.twinkleSpeed + star.twinkleOffset);
    const bright = star.brightness * twinkle * params.starBrightness;
    if (bright < 0.04) continue;
    const orbit = star.radius * breathe * params.starOrbit;
    sprites.push({
      x: CENTER + Math.cos(angle) * orbit,
      // Squashed vertically so the orbits seem tilted towards the viewer.
      y: orbY + Math.sin(angle) * orbit * 0.87,
      size: star.size * params.starSize,
      bright,
    });
  }
  return sprites;
}

/** Everything one frame draws, at time `t` with the already smoothed levels. */
export function orbFrame(state: OrbState, t: number, levels: OrbLevels, stars: readonly StarParticle[]): OrbFrame {
  const { al } = levels;
  const params = orbParams(state, t, levels);
  const orbY = CENTER + params.floatOffset;
  const breathe = 1 + Math.sin(t * params.breathSpeed) * params.breathDepth;
  const sphereRadius = ORB_RADIUS * breathe;
  return {
    orbY,
    breathe,
    sphereRadius,
    outerGlowRadius: 172 + 15 * al,
    outerGlow: outerGlowStops(state, t, al),
    innerGlow: innerGlowStops(state, al),
    rings: pulseRings(t, breathe, params),
    haloRadius: sphereRadius + 18,
    outline: sphereOutline(sphereRadius, orbY, t, params),
    sphereFill: state === 'recording' ? RECORDING_SPHERE : CALM_SPHERE,
    bloomBlur: 35 + 25 * al,
    secondBloomAlpha: 0.2 + 0.12 * al,
    secondBloomBlur: 55 + 20 * al,
    stars: starSprites(stars, t, orbY, breathe, params),
    params,
  };
}

/** The elapsed label: minutes without a leading zero, seconds with two digits. */
export function formatElapsed(elapsed: number): string {
  const seconds = Math.max(0, Math.floor(Number.isFinite(elapsed) ? elapsed : 0));
  return `${Math.floor(seconds / 60)}:${String(seconds % 60).padStart(2, '0')}`;
}
