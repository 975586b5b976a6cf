import { describe, expect, it } from 'vitest';
import { createLevelMeter } from './levelMeter';

const BINS = 128;

function frame(fill: (bin: number) => number): Uint8Array {
  return Uint8Array.from({ length: BINS }, (_, bin) => fill(bin));
}

/** The levels published for `frames` equal frames, first to last. */
function run(bins: Uint8Array, frames: number) {
  const measure = createLevelMeter();
  return Array.from({ length: frames }, () => measure(bins));
}

describe('createLevelMeter', () => {
  it('stays at 0 on every level in silence', () => {
    const last = run(
      frame(() => 0),
      30,
    ).at(-1)!;
    expect(last).toMatchObject({ audioLevel: 0, bassLevel: 0, midLevel: 0, trebleLevel: 0 });
    expect(last.frequencyData).toHaveLength(BINS);
  });

  it.each([
    [1, 0.18],
    [2, 0.333],
    [11, 0.999],
    [12, 1],
    [40, 1],
  ])('rises from silence at full scale: frame %i publishes %d', (frames, level) => {
    const levels = run(
      frame(() => 255),
      frames,
    ).at(-1)!;
    for (const value of [levels.audioLevel, levels.bassLevel, levels.midLevel, levels.trebleLevel]) {
      expect(value).toBeCloseTo(level, 3);
    }
  });

  it('splits the spectrum into bins 0-24, 25-75 and 76-127', () => {
    const bandEdges = [
      { band: 'bass', from: 0, to: 25 },
      { band: 'mid', from: 25, to: 76 },
      { band: 'treble', from: 76, to: 128 },
    ];
    for (const { band, from, to } of bandEdges) {
      const [levels] = run(
        frame((bin) => (bin >= from && bin < to ? 255 : 0)),
        1,
      );
      const raised = Object.entries({ bass: levels!.bassLevel, mid: levels!.midLevel, treble: levels!.trebleLevel })
        .filter(([, value]) => value > 0)
        .map(([name]) => name);
      expect(raised).toEqual([band]);
    }
  });

  it('keeps the overall level at 25/128 of a bass-only sound below the cap', () => {
    const levels = run(
      frame((bin) => (bin < 25 ? 200 : 0)),
      6,
    );
    for (const { audioLevel, bassLevel, midLevel, trebleLevel } of levels) {
      expect(bassLevel).toBeLessThan(1);
      expect(audioLevel).toBeCloseTo((bassLevel * 25) / 128, 10);
      expect([midLevel, trebleLevel]).toEqual([0, 0]);
    }
  });

  it('passes every bin on scaled to 0..1 without its own smoothing', () => {
    const measure = createLevelMeter();
    measure(frame(() => 255));
    const { frequencyData } = measure(frame((bin) => bin));
    expect(frequencyData[0]).toBe(0);
    expect(frequencyData[51]).toBe(0.2);
    expect(frequencyData[127]).toBeCloseTo(127 / 255, 10);
  });
});
