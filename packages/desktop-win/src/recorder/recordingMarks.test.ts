import { describe, expect, it } from 'vitest';
import { createRecordingMarks, type SendOutcome } from './recordingMarks';

describe('recording marks', () => {
  it('lets one mounting take a recording once, and a later mounting take it again', () => {
    const marks = createRecordingMarks();
    const first = Symbol('first view');
    const second = Symbol('second view');
    expect(marks.take(1, first)).toBe(true);
    expect(marks.take(1, first)).toBe(false);
    expect(marks.take(1, second)).toBe(true);
  });

  it('never gives out a recording while its parse is being sent', () => {
    const marks = createRecordingMarks();
    const first = Symbol('first view');
    marks.take(1, first);
    marks.sendStarted(1);
    expect(marks.mayTake(1, Symbol('after the HUD'))).toBe(false);
    marks.release(1, first);
    expect(marks.mayTake(1, Symbol('after a reset'))).toBe(false);
  });

  it.each<[SendOutcome, boolean]>([
    ['created', false],
    ['unknown', false],
    ['refused', true],
  ])('after a send that ended %s, a later mounting may take it again: %s', (outcome, again) => {
    const marks = createRecordingMarks();
    const first = Symbol('first view');
    marks.take(1, first);
    marks.sendStarted(1);
    let calls = 0;
    marks.subscribe(() => (calls += 1));
    marks.sendEnded(1, outcome);
    expect(marks.mayTake(1, Symbol('later view'))).toBe(again);
    expect(marks.mayTake(1, first)).toBe(false);
    expect(calls).toBe(again ? 1 : 0);
  });

  it('gives a released recording back to the view that released it', () => {
    const marks = createRecordingMarks();
    const view = Symbol('view');
    marks.take(3, view);
    marks.release(3, view);
    expect(marks.take(3, view)).toBe(true);
  });

  it('keeps the mark of an older recording only while it is being sent', () => {
    const marks = createRecordingMarks();
    const view = Symbol('view');
    marks.take(1, view);
    marks.sendStarted(1);
    marks.take(2, view);
    marks.take(3, view);
    const later = Symbol('later view');
    expect(marks.mayTake(1, later)).toBe(false);
    expect(marks.mayTake(2, view)).toBe(true);
  });

  it('reports the end of transcribing only when no transcription of any mounting runs', () => {
    const marks = createRecordingMarks();
    marks.transcriptionStarted();
    marks.transcriptionStarted();
    expect(marks.transcriptionEnded()).toBe(false);
    expect(marks.transcriptionEnded()).toBe(true);
  });
});
