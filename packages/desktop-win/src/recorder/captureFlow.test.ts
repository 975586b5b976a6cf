import { describe, expect, it } from 'vitest';
import { DUPLICATE_WARNING, INTEGRATION_EXPIRED, type SendResult } from '../services/taskCreate';
import {
  INITIAL_FLOW_STATE,
  pendingReview,
  stepCaptureFlow,
  type CaptureFlowEffect,
  type CaptureFlowEvent,
  type CaptureFlowState,
  type FlowTarget,
  type HeldRecording,
} from './captureFlow';

const ASANA: FlowTarget = {
  toolId: 'row-asana',
  toolName: 'Asana',
  toolKey: 'asana',
  destinationId: 'p-1',
  destinationName: 'Launch',
};
const NOTION: FlowTarget = { ...ASANA, toolId: 'row-notion', toolName: 'Notion', toolKey: 'notion' };

const take = (id: number, elapsedSeconds = 3): HeldRecording => ({
  id,
  audio: new Blob([`take ${id}`]),
  elapsedSeconds,
});
const offer = (id: number, target = ASANA, elapsedSeconds = 3): CaptureFlowEvent => ({
  type: 'offer',
  recording: take(id, elapsedSeconds),
  target,
});
const created: SendResult = { outcome: 'created' };
const refused: SendResult = { outcome: 'refused', error: INTEGRATION_EXPIRED };
const lost: SendResult = { outcome: 'unknown', error: DUPLICATE_WARNING };

/** Runs the events in order; the effects of every step, in order. */
function run(state: CaptureFlowState, events: CaptureFlowEvent[]) {
  const effects: CaptureFlowEffect[] = [];
  for (const event of events) {
    const step = stepCaptureFlow(state, event);
    state = step.state;
    effects.push(...step.effects);
  }
  return { state, effects };
}

const kinds = (effects: CaptureFlowEffect[]) =>
  effects.map((effect) =>
    effect.type === 'transcribe' || effect.type === 'clearRecording'
      ? `${effect.type} ${effect.type === 'transcribe' ? effect.recording.id : effect.recording}`
      : effect.type,
  );

/** Take 3 transcribed for Asana and reviewed; the user pressed Create: request 2 runs. */
function sending(turbo = false): CaptureFlowState {
  const { state } = run({ ...INITIAL_FLOW_STATE, turbo: false }, [
    offer(3),
    { type: 'transcribed', request: 1, transcript: 'Pay rent.', parse: { title: 'Pay rent' } },
    { type: 'send' },
    { type: 'turbo', on: turbo },
  ]);
  expect(state).toMatchObject({ phase: 'send', request: 2, recording: 3 });
  return state;
}
const answer = (result: SendResult): CaptureFlowEvent => ({ type: 'sendEnded', request: 2, result, link: null });

describe('the capture flow: a send in flight', () => {
  it.each<[string, CaptureFlowEvent[], SendResult, CaptureFlowEvent[], Partial<CaptureFlowState>, string[]]>([
    [
      'a new take (in the HUD) waits, only the sent one is dropped, then the new one is transcribed',
      [offer(4)],
      created,
      [offer(4)],
      { phase: 'processing', recording: 4, parse: null },
      ['clearRecording 3', 'taskCreated', 'transcribe 4'],
    ],
    [
      'a layout switch: the remounted view offers the sent take again, and it is not taken',
      [offer(3)],
      created,
      [offer(3)],
      { phase: 'idle', parse: null, recording: null },
      ['clearRecording 3', 'taskCreated'],
    ],
    [
      'a refused send keeps the review, and a view coming back does not transcribe its take again',
      [offer(3)],
      refused,
      [offer(3)],
      { phase: 'idle', parse: { title: 'Pay rent' }, review: true, error: INTEGRATION_EXPIRED, target: ASANA },
      [],
    ],
    [
      'sign-out: the answer belongs to the ended session and changes nothing',
      [{ type: 'sessionEnded' }],
      created,
      [offer(3)],
      { phase: 'idle', parse: null, error: null },
      [],
    ],
    [
      'a history visit while the answer is lost: the duplicate warning, and the take is not sent again',
      [offer(3)],
      lost,
      [offer(3), { type: 'turbo', on: true }],
      { phase: 'idle', parse: { title: 'Pay rent' }, review: true, error: DUPLICATE_WARNING },
      [],
    ],
    [
      'turbo flips: only its value changes, and the failed parse stays for the user',
      [
        { type: 'turbo', on: true },
        { type: 'turbo', on: false },
        { type: 'turbo', on: true },
      ],
      refused,
      [
        { type: 'turbo', on: false },
        { type: 'turbo', on: true },
      ],
      { phase: 'idle', turbo: true, review: true, parse: { title: 'Pay rent' } },
      [],
    ],
    [
      'a refresh brings turbo mode from another device: the created task is reported once',
      [{ type: 'turbo', on: true }],
      created,
      [answer(created)],
      { phase: 'idle', parse: null, turbo: true },
      ['clearRecording 3', 'taskCreated'],
    ],
    [
      'a second Create and a pick of another destination while it runs change nothing',
      [{ type: 'send' }, { type: 'pickDestination', id: 'p-9', name: 'Other' }, { type: 'reset' }],
      refused,
      [],
      { phase: 'idle', target: ASANA, parse: { title: 'Pay rent' } },
      [],
    ],
  ])('%s', (_, during, result, after, expected, effects) => {
    const { state, effects: ran } = run(sending(), [...during, answer(result), ...after]);
    expect(state).toMatchObject(expected);
    expect(kinds(ran)).toEqual(effects);
  });
});

describe('the capture flow: turbo mode sends by itself only as a parse arrives', () => {
  const arrive = (turbo: boolean, title: unknown) =>
    run({ ...INITIAL_FLOW_STATE, turbo }, [
      offer(1),
      { type: 'transcribed', request: 1, transcript: null, parse: { title } },
    ]);

  it.each<[string, boolean, unknown, string[], boolean]>([
    ['turbo on, with a title: sent at once, no review', true, 'Call Ana', ['transcribe 1', 'create'], false],
    ['turbo on, blank title: the review asks for one', true, '  ', ['transcribe 1'], true],
    ['turbo off: the review', false, 'Call Ana', ['transcribe 1'], true],
  ])('%s', (_, turbo, title, effects, review) => {
    const { state, effects: ran } = arrive(turbo, title);
    expect(kinds(ran)).toEqual(effects);
    expect(state.review).toBe(review);
  });

  it('a parse under review is never sent because turbo came on (a rollback, a refresh), nor by typing', () => {
    const { state } = arrive(false, 'Still typing the ti');
    const { state: after, effects } = run(state, [
      { type: 'turbo', on: true },
      { type: 'edit', field: 'title', value: 'Still typing the title' },
      { type: 'turbo', on: false },
      { type: 'turbo', on: true },
    ]);
    expect(effects).toEqual([]);
    expect(after).toMatchObject({ phase: 'idle', review: true, parse: { title: 'Still typing the title' } });
    expect(pendingReview(after)).toBe(true);
  });
});

describe('the capture flow: takes', () => {
  it('asks about a short take once, and transcribes it after Send Anyway', () => {
    const asked = run(INITIAL_FLOW_STATE, [offer(1, ASANA, 1), offer(1, ASANA, 1)]);
    expect(asked.state.question).toEqual({ recording: 1, duration: 1 });
    expect(asked.effects).toEqual([]);
    const sent = run(asked.state, [{ type: 'confirmShort' }, offer(1, ASANA, 1)]);
    expect(kinds(sent.effects)).toEqual(['transcribe 1']);
  });

  it('Discard of a short take drops that take', () => {
    const { effects, state } = run(INITIAL_FLOW_STATE, [offer(1, ASANA, 0), { type: 'reset' }]);
    expect(kinds(effects)).toEqual(['clearRecording 1']);
    expect(state.question).toBeNull();
  });

  it('a failed transcription keeps its take for Retry, which sends it again, and for Discard', () => {
    const failed = run(INITIAL_FLOW_STATE, [
      offer(1),
      { type: 'transcriptionFailed', request: 1, error: 'Transcription took too long. Please try again.' },
      offer(1),
    ]);
    expect(failed.state).toMatchObject({ phase: 'idle', failedRecording: 1 });
    expect(kinds(failed.effects)).toEqual(['transcribe 1']);
    expect(kinds(run(failed.state, [{ type: 'retryTranscription' }, offer(1)]).effects)).toEqual(['transcribe 1']);
    expect(kinds(run(failed.state, [{ type: 'reset' }]).effects)).toEqual(['clearRecording 1']);
  });

  it('ignores an answer for an older request', () => {
    const { state } = run(INITIAL_FLOW_STATE, [
      offer(1),
      { type: 'sessionEnded' },
      { type: 'transcribed', request: 1, transcript: 'old', parse: { title: 'Old' } },
    ]);
    expect(state).toMatchObject({ phase: 'idle', parse: null, transcript: null });
  });

  it('a take held while a parse waits for review waits too, and the review loses nothing', () => {
    const reviewed = run(INITIAL_FLOW_STATE, [
      offer(1),
      { type: 'transcribed', request: 1, transcript: null, parse: { title: 'First' } },
      { type: 'edit', field: 'title', value: 'First, edited' },
      offer(2),
    ]);
    expect(reviewed.state.parse).toEqual({ title: 'First, edited' });
    // Discarding the review drops its own take, not the newer one, which then goes on.
    const next = run(reviewed.state, [{ type: 'reset' }, offer(2)]);
    expect(kinds(next.effects)).toEqual(['clearRecording 1', 'transcribe 2']);
  });

  it('starts nothing while a stopped take is being handed over', () => {
    const stopped = run(INITIAL_FLOW_STATE, [{ type: 'stopTake', recording: 1 }, { type: 'startTake' }]);
    expect(kinds(stopped.effects)).toEqual(['stopRecording']);
    expect(kinds(run(stopped.state, [{ type: 'takeHandedOver' }, { type: 'startTake' }]).effects)).toEqual([
      'startRecording',
    ]);
  });

  it('the review stays with the tool it was reviewed for while the capture view selects another', () => {
    const { state, effects } = run(INITIAL_FLOW_STATE, [
      offer(1),
      { type: 'transcribed', request: 1, transcript: null, parse: { title: 'For Asana' } },
      { type: 'send' },
      { type: 'sendEnded', request: 2, result: refused, link: null },
      // The view's tile moved to Notion (its automatic selection) and set up its destination.
      { type: 'clearIdleError' },
      offer(1, NOTION),
      { type: 'send' },
    ]);
    expect(state.error).toBeNull();
    const [create] = effects.filter((effect) => effect.type === 'create');
    expect(effects.filter((effect) => effect.type === 'create')).toHaveLength(2);
    expect(create).toMatchObject({ target: ASANA });
    expect(effects.at(-1)).toMatchObject({ type: 'create', target: ASANA });
  });
});

describe('the capture flow: what is brought back after the page loaded anew', () => {
  const restore = (recording: number | null, error: string | null = null): CaptureFlowEvent => ({
    type: 'restore',
    review: { transcript: 'Pay the rent.', parse: { title: 'Pay the rent, edited' }, target: ASANA, error },
    failure: null,
    recording,
  });
  const failed = (recording: number | null): CaptureFlowEvent => ({
    type: 'restore',
    review: null,
    failure: 'Transcription failed.',
    recording,
  });

  it('shows a review with its edits and target; turbo mode and its own take send nothing by themselves', () => {
    const { state, effects } = run({ ...INITIAL_FLOW_STATE, turbo: true }, [restore(1, DUPLICATE_WARNING), offer(1)]);
    expect(state).toMatchObject({
      phase: 'idle',
      review: true,
      parse: { title: 'Pay the rent, edited' },
      target: ASANA,
      error: DUPLICATE_WARNING,
      recording: 1,
    });
    expect(effects).toEqual([]);
    // Created on the user's Create, its take goes; a newer take then goes on to be transcribed.
    const sent = run(state, [
      { type: 'send' },
      { type: 'sendEnded', request: 1, result: created, link: null },
      offer(2),
    ]);
    expect(kinds(sent.effects)).toEqual(['create', 'clearRecording 1', 'taskCreated', 'transcribe 2']);
  });

  it('shows a failed transcription with its take, which goes again only on Retry and goes on Discard', () => {
    const { state, effects } = run(INITIAL_FLOW_STATE, [failed(1), offer(1)]);
    expect(state).toMatchObject({ phase: 'idle', error: 'Transcription failed.', failedRecording: 1, parse: null });
    expect(effects).toEqual([]);
    expect(kinds(run(state, [{ type: 'retryTranscription' }, offer(1)]).effects)).toEqual(['transcribe 1']);
    expect(kinds(run(state, [{ type: 'reset' }]).effects)).toEqual(['clearRecording 1']);
  });

  it.each<[string, CaptureFlowEvent[], CaptureFlowEvent]>([
    ['a transcription runs', [offer(1)], restore(null)],
    [
      'a parse is held',
      [offer(1), { type: 'transcribed', request: 1, transcript: null, parse: { title: 'H' } }],
      restore(null),
    ],
    ['a failure is held', [offer(1), { type: 'transcriptionFailed', request: 1, error: 'No.' }], failed(2)],
    ['a failure comes without its take', [], failed(null)],
  ])('changes nothing while %s', (_case, events, restored) => {
    const before = run(INITIAL_FLOW_STATE, events).state;
    expect(stepCaptureFlow(before, restored)).toEqual({ state: before, effects: [] });
  });
});
