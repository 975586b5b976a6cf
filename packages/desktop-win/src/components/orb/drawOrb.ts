/**
 * Paints one frame of the orb, layer by layer, from the shapes `orbFrame` computed. The context is
 * already scaled to CSS pixels.
 */
import { backdropKey, bloomSprite, drawSprite, haloSprite, HALO_REFERENCE_RADIUS, steadyBackdrop } from './glowSprites';
import {
  CANVAS_SIZE,
  CENTER,
  INNER_GLOW_RADIUS,
  ORB_RADIUS,
  rgba,
  type GradientStops,
  type OrbFrame,
  type Rgba,
} from './orbMath';

type Context = CanvasRenderingContext2D;

const rgbOf = ([r, g, b]: Rgba) => [r, g, b] as const;

function radialFill(
  ctx: Context,
  x0: number,
  y0: number,
  r0: number,
  x1: number,
  y1: number,
  r1: number,
  stops: GradientStops,
) {
  const gradient = ctx.createRadialGradient(x0, y0, r0, x1, y1, r1);
  for (const [offset, color] of stops) gradient.addColorStop(offset, rgba(color));
  return gradient;
}

function fillCircle(ctx: Context, x: number, y: number, radius: number) {
  ctx.beginPath();
  ctx.arc(x, y, radius, 0, 2 * Math.PI);
  ctx.fill();
}

function traceOutline(ctx: Context, outline: Float64Array) {
  ctx.beginPath();
  // The outline always holds whole x, y pairs; the fallbacks only satisfy the index types.
  ctx.moveTo(outline[0] ?? 0, outline[1] ?? 0);
  for (let i = 2; i < outline.length; i += 2) ctx.lineTo(outline[i] ?? 0, outline[i + 1] ?? 0);
  ctx.closePath();
}

const RIM_LIGHT: GradientStops = [
  [0, [255, 255, 255, 0]],
  [0.8, [255, 255, 255, 0]],
  [1, [255, 255, 255, 0.4]],
];

/**
 * The two glows around (CENTER, y). Both fade to nothing at their rims, so filling the square around
 * each circle paints the same as filling the circle, without tracing its edge.
 */
function paintGlows(ctx: Context, x: number, y: number, frame: OrbFrame) {
  for (const [radius, stops] of [
    [frame.outerGlowRadius, frame.outerGlow],
    [INNER_GLOW_RADIUS, frame.innerGlow],
  ] as const) {
    ctx.fillStyle = radialFill(ctx, x, y, 0, x, y, radius, stops);
    ctx.fillRect(x - radius, y - radius, 2 * radius, 2 * radius);
  }
}

/** `ratio`: device pixels per CSS pixel of the canvas the context draws on. */
export function drawOrb(ctx: Context, frame: OrbFrame, ratio = 1) {
  const { orbY, sphereRadius: R, params } = frame;
  ctx.clearRect(0, 0, CANVAS_SIZE, CANVAS_SIZE);

  // Outer ambient glow, then the inner warm glow: while they stay the same (at rest), one image of
  // both is copied, placed on a whole device pixel so the copy needs no resampling.
  const half = Math.ceil(Math.max(frame.outerGlowRadius, INNER_GLOW_RADIUS));
  const steady = steadyBackdrop(
    backdropKey(frame.outerGlowRadius, frame.outerGlow, frame.innerGlow),
    half,
    ratio,
    (image) => paintGlows(image, half, half, frame),
  );
  if (steady) {
    const top = Math.round((orbY - half) * ratio) / ratio;
    ctx.drawImage(steady, CENTER - half, top, 2 * half, 2 * half);
  } else paintGlows(ctx, CENTER, orbY, frame);

  // Pulse rings.
  const [r, g, b] = params.ringColor;
  for (const ring of frame.rings) {
    ctx.strokeStyle = rgba([r, g, b, ring.alpha]);
    ctx.lineWidth = ring.lineWidth;
    ctx.beginPath();
    ctx.arc(CENTER, orbY, ring.radius, 0, 2 * Math.PI);
    ctx.stroke();
  }

  // Halo ring over its shine.
  const haloScale = frame.haloRadius / HALO_REFERENCE_RADIUS;
  const shine = haloSprite(rgbOf(params.haloShadow));
  if (shine) drawSprite(ctx, shine, orbY, haloScale, params.haloShadow[3] * params.haloAlpha);
  ctx.strokeStyle = rgba([167, 139, 250, params.haloAlpha]);
  ctx.lineWidth = 1;
  ctx.beginPath();
  ctx.arc(CENTER, orbY, frame.haloRadius, 0, 2 * Math.PI);
  ctx.stroke();

  // The sphere, lit from the upper left, filled twice, each time over its bloom.
  const bloomColor = rgbOf(params.bloomShadow);
  const bloomScale = R / ORB_RADIUS;
  const passes = [
    { alpha: 1, blur: frame.bloomBlur },
    { alpha: frame.secondBloomAlpha, blur: frame.secondBloomBlur },
  ];
  traceOutline(ctx, frame.outline);
  ctx.fillStyle = radialFill(
    ctx,
    CENTER - 0.28 * R,
    orbY - 0.28 * R,
    0.05 * R,
    CENTER + 0.05 * R,
    orbY + 0.05 * R,
    1.05 * R,
    frame.sphereFill,
  );
  for (const pass of passes) {
    const bloom = bloomSprite(bloomColor, frame.sphereFill, pass.blur);
    if (bloom) drawSprite(ctx, bloom, orbY, bloomScale, params.bloomShadow[3] * pass.alpha);
    ctx.globalAlpha = Math.min(1, pass.alpha);
    ctx.fill();
  }
  ctx.globalAlpha = 1;

  // Rim light on the plain circle.
  ctx.globalAlpha = 0.12;
  ctx.fillStyle = radialFill(ctx, CENTER + 0.3 * R, orbY + 0.3 * R, 0.5 * R, CENTER, orbY, 1.05 * R, RIM_LIGHT);
  fillCircle(ctx, CENTER, orbY, R);
  ctx.globalAlpha = 1;

  // Stars, added onto what is below; a larger translucent disc stands in for a costly shadow glow.
  ctx.save();
  ctx.globalCompositeOperation = 'lighter';
  const starColor = rgba([...params.starColor, 1]);
  for (const star of frame.stars) {
    ctx.fillStyle = starColor;
    ctx.globalAlpha = Math.min(1, 0.25 * star.bright);
    fillCircle(ctx, star.x, star.y, 3.5 * star.size);
    ctx.globalAlpha = Math.min(1, star.bright);
    fillCircle(ctx, star.x, star.y, star.size);
    if (star.size > 1.3) {
      ctx.fillStyle = '#ffffff';
      ctx.globalAlpha = Math.min(1, 0.5 * star.bright);
      fillCircle(ctx, star.x, star.y, 0.35 * star.size);
    }
  }
  ctx.restore();
}
