/**
 * Turns one frame of an analyser's byte frequency data into smoothed loudness levels. Two smoothing
 * stages (the analyser's own across frames, then a moving average here) keep the levels flowing
 * rather than jittery; the gain lifts ordinary speech towards the upper range.
 */

export interface AudioAnalyzerData {
  /** Overall loudness across the whole spectrum, 0 to 1. */
  audioLevel: number;
  /** The lowest fifth of the spectrum. */
  bassLevel: number;
  /** The next two fifths. */
  midLevel: number;
  /** The top two fifths. */
  trebleLevel: number;
  /** Every bin of the current frame, 0 to 1, with only the analyser's own smoothing. */
  frequencyData: readonly number[];
}

export const RESTING_LEVELS: Readonly<AudioAnalyzerData> = Object.freeze({
  audioLevel: 0,
  bassLevel: 0,
  midLevel: 0,
  trebleLevel: 0,
  frequencyData: Object.freeze([]),
});

export const ANALYSER_FFT_SIZE = 256;
export const ANALYSER_SMOOTHING = 0.9;
/** Weight of the new value in the moving average. */
const SMOOTHING_FACTOR = 0.15;
const OUTPUT_GAIN = 1.2;
const BYTE_MAX = 255;

function bandMean(bins: Uint8Array, from: number, to: number): number {
  if (to <= from) return 0;
  let sum = 0;
  for (let i = from; i < to; i++) sum += bins[i] ?? 0;
  return sum / ((to - from) * BYTE_MAX);
}

/** A meter for one stream: its smoothed values start from silence. */
export function createLevelMeter() {
  const smoothed = { audioLevel: 0, bassLevel: 0, midLevel: 0, trebleLevel: 0 };
  const smooth = (key: keyof typeof smoothed, value: number) => {
    smoothed[key] = smoothed[key] * (1 - SMOOTHING_FACTOR) + value * SMOOTHING_FACTOR;
    return Math.min(1, smoothed[key] * OUTPUT_GAIN);
  };

  return function measure(bins: Uint8Array): AudioAnalyzerData {
    const count = bins.length;
    const bassEnd = Math.floor(count * 0.2);
    const midEnd = Math.floor(count * 0.6);
    return {
      audioLevel: smooth('audioLevel', bandMean(bins, 0, count)),
      bassLevel: smooth('bassLevel', bandMean(bins, 0, bassEnd)),
      midLevel: smooth('midLevel', bandMean(bins, bassEnd, midEnd)),
      trebleLevel: smooth('trebleLevel', bandMean(bins, midEnd, count)),
      frequencyData: Array.from(bins, (value) => value / BYTE_MAX),
    };
  };
}
