import { describe, expect, it } from 'vitest';
import { mustConfirmShortRecording, SHORT_RECORDING_THRESHOLD_SECONDS } from './shortRecording';

describe('short-recording rule', () => {
  it('questions recordings under two whole seconds', () => {
    expect(SHORT_RECORDING_THRESHOLD_SECONDS).toBe(2);
  });

  it.each([
    [0, false, true],
    [1, false, true],
    [2, false, false], // a recording of 2.9 s counts 2 and goes through
    [45, false, false],
    [0, true, false],
    [1, true, false],
  ])('elapsed %i s, Send Anyway given: %s -> ask first: %s', (elapsed, allowed, ask) => {
    expect(mustConfirmShortRecording(elapsed, allowed)).toBe(ask);
  });
});
