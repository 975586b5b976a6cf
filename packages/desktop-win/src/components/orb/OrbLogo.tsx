import { useRef, useState, useSyncExternalStore } from 'react';

/**
 * Room around the logo for its widest glow, the chained drop shadows of up to 40 px: a shadow fades
 * to nothing one and a half times its blur out. The pulse repaints this square on every frame.
 */
const GLOW_MARGIN = 64;

/** The two ends of the glow's cycle: brightness (contrast is 1.1 at both), then drop shadows as blur and colour. */
const CALM_GLOW = {
  brightness: 2.2,
  shadows: [
    [2, 'white'],
    [6, 'rgba(255,255,255,0.7)'],
    [16, 'rgba(167,139,250,0.8)'],
    [30, 'rgba(124,58,237,0.5)'],
  ],
} as const;
const BRIGHT_GLOW = {
  brightness: 2.5,
  shadows: [
    [4, 'white'],
    [10, 'rgba(255,255,255,0.8)'],
    [22, 'rgba(167,139,250,0.9)'],
    [40, 'rgba(124,58,237,0.6)'],
  ],
} as const;
type Glow = typeof CALM_GLOW | typeof BRIGHT_GLOW;
const CONTRAST = 1.1;

/** Brightness, then contrast, as the filter functions do it: on each colour channel, clamped. */
export function brightenPixels(pixels: Uint8ClampedArray, brightness: number) {
  for (let i = 0; i < pixels.length; i += 4) {
    for (let channel = i; channel < i + 3; channel++) {
      const bright = Math.min(1, ((pixels[channel] ?? 0) / 255) * brightness);
      pixels[channel] = ((bright - 0.5) * CONTRAST + 0.5) * 255;
    }
  }
}

/**
 * Paints the glowing logo into a new canvas: the brightened logo, then each drop shadow in turn under
 * everything painted so far (a canvas shadow blurs as a drop shadow does), then the logo itself on
 * top in its own colours: brightened, a light logo (a white glyph on a violet disc) turned nearly
 * white on its nearly white glow and could hardly be read. Null when no canvas can be drawn on or
 * read.
 */
function paintGlow(
  logo: HTMLImageElement,
  logoSize: number,
  { brightness, shadows }: Glow,
  ratio: number,
): HTMLCanvasElement | null {
  const side = Math.round((logoSize + 2 * GLOW_MARGIN) * ratio);
  const canvas = document.createElement('canvas');
  const layer = document.createElement('canvas');
  canvas.width = canvas.height = layer.width = layer.height = side;
  const ctx = canvas.getContext('2d');
  const layerCtx = layer.getContext('2d');
  if (!ctx || !layerCtx) return null;
  const at = Math.round(GLOW_MARGIN * ratio);
  const size = Math.round(logoSize * ratio);
  try {
    ctx.drawImage(logo, at, at, size, size);
    const pixels = ctx.getImageData(at, at, size, size);
    brightenPixels(pixels.data, brightness);
    ctx.putImageData(pixels, at, at);
  } catch {
    return null;
  }
  for (const [blur, color] of shadows) {
    layerCtx.clearRect(0, 0, side, side);
    layerCtx.shadowBlur = blur * ratio;
    layerCtx.shadowColor = color;
    layerCtx.drawImage(canvas, 0, 0);
    ctx.clearRect(0, 0, side, side);
    ctx.drawImage(layer, 0, 0);
  }
  ctx.drawImage(logo, at, at, size, size);
  return canvas;
}

/**
 * Each end of each logo's glow, painted once for the page: eight shadow blurs cost tens of
 * milliseconds in software, and the orb's logo comes back each time the orb returns to rest, just as
 * a review opens.
 */
const paintedGlows = new Map<string, HTMLCanvasElement>();

/** Shows the `glow` end of `logo` in `canvas`; false when it cannot be painted. */
function showGlow(canvas: HTMLCanvasElement, logo: HTMLImageElement, logoSize: number, glow: Glow): boolean {
  const ratio = window.devicePixelRatio || 1;
  const key = `${logo.src}|${logoSize}|${glow.brightness}@${ratio}`;
  const painted = paintedGlows.get(key) ?? paintGlow(logo, logoSize, glow, ratio);
  const ctx = painted && canvas.getContext('2d');
  if (!painted || !ctx) return false;
  paintedGlows.set(key, painted);
  canvas.width = canvas.height = painted.width;
  ctx.drawImage(painted, 0, 0);
  return true;
}

function subscribeVisibility(onChange: () => void) {
  document.addEventListener('visibilitychange', onChange);
  return () => document.removeEventListener('visibilitychange', onChange);
}
const pageHidden = () => document.hidden;

type Look = 'plain' | 'painted' | 'filtered';

interface GlowingLogoProps {
  src: string;
  /** Width and height in CSS pixels. */
  size: number;
  alt: string;
  /** The classes that animate the logo's own filter, where the glow cannot be painted. */
  filterClass: string;
}

/**
 * A logo glowing in a slow pulse. The glow, a brightened logo under four chained drop shadows, is
 * painted once for each end of the pulse, and the bright end fades in and out over the calm one:
 * animating the filter itself would blur the logo four times on every frame, and WebKitGTK without
 * compositing cut a filtered image's glow off at the image's own square. Where that painting fails,
 * the logo animates its filter after all. The pulse stands still while the page is hidden.
 */
export function GlowingLogo({ src, size, alt, filterClass }: GlowingLogoProps) {
  const logoRef = useRef<HTMLImageElement>(null);
  const calmRef = useRef<HTMLCanvasElement>(null);
  const brightRef = useRef<HTMLCanvasElement>(null);
  const [look, setLook] = useState<Look>('plain');
  const hidden = useSyncExternalStore(subscribeVisibility, pageHidden);

  const onLoad = () => {
    const [logo, calm, bright] = [logoRef.current, calmRef.current, brightRef.current];
    if (!logo || !calm || !bright) return;
    const painted = showGlow(calm, logo, size, CALM_GLOW) && showGlow(bright, logo, size, BRIGHT_GLOW);
    setLook(painted ? 'painted' : 'filtered');
  };

  const glowSize = size + 2 * GLOW_MARGIN;
  const canvasClass = 'pointer-events-none absolute top-1/2 left-1/2 -translate-x-1/2 -translate-y-1/2';
  const paused = { animationPlayState: hidden ? 'paused' : 'running' } as const;
  return (
    <span className="relative block" style={{ width: size, height: size }}>
      <img
        ref={logoRef}
        src={src}
        alt={alt}
        width={size}
        height={size}
        draggable={false}
        onLoad={onLoad}
        className={`block select-none ${look === 'painted' ? 'opacity-0' : ''} ${look === 'filtered' ? filterClass : ''}`}
        style={{ width: size, height: size, ...paused }}
      />
      {(['calm', 'bright'] as const).map((end) => (
        <canvas
          key={end}
          ref={end === 'calm' ? calmRef : brightRef}
          aria-hidden="true"
          hidden={look !== 'painted'}
          className={`${canvasClass} ${end === 'bright' ? 'animate-orb-logo-glow-fade motion-reduce:[animation-duration:9s]' : ''}`}
          style={{ width: glowSize, height: glowSize, ...(end === 'bright' ? paused : {}) }}
        />
      ))}
    </span>
  );
}

/** The resting recording orb's logo. */
export function OrbLogo() {
  return (
    <GlowingLogo
      src="/images/logo-main.png"
      size={56}
      alt="Quorvane"
      filterClass="animate-orb-logo-glow motion-reduce:[animation-duration:9s]"
    />
  );
}
