/**
 * The orb's soft glows (the sphere's bloom and the halo's shine) as images rendered once and then
 * drawn scaled. A canvas shadow blurs its shape anew on every fill, which cost more than the rest of
 * the frame together; a finished image is a plain copy. Each glow is what the canvas's own shadow
 * makes of the shape at a reference size, so it looks the same when drawn at the frame's size.
 */
import { CENTER, ORB_RADIUS, rgba, type GradientStops } from './orbMath';

type Rgb = readonly [number, number, number];

interface GlowSprite {
  image: HTMLCanvasElement;
  /** Half the image's side in CSS pixels at the reference size. */
  half: number;
}

/**
 * Pixels of a sprite per CSS pixel. The glows have no detail finer than their blur (17 CSS pixels
 * and more for the bloom, 6 for the halo), so a coarse image scaled up is indistinguishable.
 */
const BLOOM_RESOLUTION = 0.25;
const HALO_RESOLUTION = 0.5;
/** The blurs change with the level; one sprite serves each whole pixel of blur. */
const blurStep = (blur: number) => Math.max(0, Math.round(blur));

/** The halo ring's radius the sprite is made at; the sphere's resting radius plus the gap. */
export const HALO_REFERENCE_RADIUS = ORB_RADIUS + 18;
const HALO_BLUR = 12;

export function bloomSpriteKey(color: Rgb, fill: GradientStops, blur: number): string {
  return `bloom ${color.join(',')} ${fill.map(([offset, c]) => `${offset}:${c.join(',')}`).join(' ')} ${blurStep(blur)}`;
}

export function haloSpriteKey(color: Rgb): string {
  return `halo ${color.join(',')}`;
}

const sprites = new Map<string, GlowSprite>();

/**
 * Renders only the shadow of `paint`'s shape: the shape itself is drawn far outside the image and
 * its shadow is offset back onto it (shadow offsets ignore the transform).
 */
function renderShadow(
  half: number,
  resolution: number,
  shadow: { color: Rgb; blur: number },
  paint: (ctx: CanvasRenderingContext2D) => void,
): GlowSprite | null {
  const side = Math.ceil(2 * half * resolution);
  const image = document.createElement('canvas');
  image.width = side;
  image.height = side;
  const ctx = image.getContext('2d');
  if (!ctx) return null;
  const away = 4 * side;
  ctx.shadowColor = rgba([...shadow.color, 1]);
  ctx.shadowBlur = shadow.blur * resolution;
  ctx.shadowOffsetX = away;
  ctx.setTransform(resolution, 0, 0, resolution, side / 2 - away, side / 2);
  paint(ctx);
  return { image, half };
}

function cached(key: string, make: () => GlowSprite | null): GlowSprite | null {
  let sprite = sprites.get(key);
  if (!sprite) {
    const made = make();
    if (!made) return null;
    sprite = made;
    sprites.set(key, sprite);
  }
  return sprite;
}

/**
 * The bloom under the sphere at its resting radius, centred: the shadow a disc filled with the
 * sphere's gradient casts in `color` (at full alpha; the caller's global alpha gives the colour's
 * own). Its blur is the frame's, rounded to the pixel.
 */
export function bloomSprite(color: Rgb, fill: GradientStops, blur: number): GlowSprite | null {
  return cached(bloomSpriteKey(color, fill, blur), () => {
    const b = blurStep(blur);
    // A Gaussian of the canvas's shadow has faded to nothing three deviations (1.5 x blur) out.
    return renderShadow(ORB_RADIUS + 1.5 * b + 4, BLOOM_RESOLUTION, { color, blur: b }, (ctx) => {
      const R = ORB_RADIUS;
      const gradient = ctx.createRadialGradient(-0.28 * R, -0.28 * R, 0.05 * R, 0.05 * R, 0.05 * R, 1.05 * R);
      for (const [offset, c] of fill) gradient.addColorStop(offset, rgba(c));
      ctx.fillStyle = gradient;
      ctx.beginPath();
      ctx.arc(0, 0, R, 0, 2 * Math.PI);
      ctx.fill();
    });
  });
}

/** The halo's shine around a one-pixel ring of the reference radius, in `color` at full alpha. */
export function haloSprite(color: Rgb): GlowSprite | null {
  return cached(haloSpriteKey(color), () =>
    renderShadow(HALO_REFERENCE_RADIUS + 1.5 * HALO_BLUR + 4, HALO_RESOLUTION, { color, blur: HALO_BLUR }, (ctx) => {
      ctx.strokeStyle = '#000';
      ctx.lineWidth = 1;
      ctx.beginPath();
      ctx.arc(0, 0, HALO_REFERENCE_RADIUS, 0, 2 * Math.PI);
      ctx.stroke();
    }),
  );
}

/** Draws `sprite` centred on (CENTER, y), scaled by `scale`, at global alpha `alpha`. */
export function drawSprite(ctx: CanvasRenderingContext2D, sprite: GlowSprite, y: number, scale: number, alpha: number) {
  const half = sprite.half * scale;
  ctx.globalAlpha = Math.min(1, Math.max(0, alpha));
  ctx.drawImage(sprite.image, CENTER - half, y - half, 2 * half, 2 * half);
  ctx.globalAlpha = 1;
}

/** The two glows behind the sphere as one image, while they stay the same from frame to frame. */
interface Backdrop {
  key: string;
  image: HTMLCanvasElement | null;
}
let backdrop: Backdrop = { key: '', image: null };

/** What the glows look like: their stops, and the outer one's radius to a twentieth of a pixel. */
export function backdropKey(outerRadius: number, outer: GradientStops, inner: GradientStops): string {
  const stops = (list: GradientStops) => list.map(([offset, c]) => `${offset}:${c.join(',')}`).join(' ');
  return `${Math.round(outerRadius * 20)} ${stops(outer)} | ${stops(inner)}`;
}

/**
 * The glows' image for `key`, once the same key has come twice in a row; null until then, and for
 * glows that change on every frame (while recording or processing), which are painted directly.
 * `paint` draws them centred on (half, half) of a square of side 2 x half CSS pixels.
 */
export function steadyBackdrop(
  key: string,
  half: number,
  ratio: number,
  paint: (ctx: CanvasRenderingContext2D) => void,
): HTMLCanvasElement | null {
  if (backdrop.key !== key) {
    backdrop = { key, image: null };
    return null;
  }
  if (!backdrop.image) {
    const image = document.createElement('canvas');
    image.width = image.height = Math.ceil(2 * half * ratio);
    const ctx = image.getContext('2d');
    if (!ctx) return null;
    ctx.setTransform(ratio, 0, 0, ratio, 0, 0);
    paint(ctx);
    backdrop.image = image;
  }
  return backdrop.image;
}
