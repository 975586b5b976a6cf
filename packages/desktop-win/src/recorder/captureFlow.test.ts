import { describe, expect, it } from 'vitest';
import { DUPLICATE_WARNING, INTEGRATION_EXPIRED, type SendResult } from '../services/taskCreate';
import {
  INITIAL_FLOW_STATE,
  MICROPHONE_LOST,
  PICK_DESTINATION,
  PICK_TILE,
  acceptedEvents,
  errorLine,
  orbLook,
  pendingReview,
  stepCaptureFlow,
  targetOf,
  type CaptureFlowEffect,
  type CaptureFlowEvent,
  type CaptureFlowState,
  type RecorderPhase,
} from './captureFlow';
import type { KeptPick } from './keptCapture';
import { ASANA, NOTION } from './testing/captureTools';

const tools = (list = [ASANA, NOTION], kept: KeptPick | null = null): CaptureFlowEvent => ({
  type: 'tools',
  tools: list,
  loading: false,
  kept,
});
const shown = (on = true): CaptureFlowEvent => ({ type: 'shown', shown: on });
const held = (id: number, elapsedSeconds: number | null = 3): CaptureFlowEvent => ({
  type: 'held',
  recording: { id, audio: new Blob([`take ${id}`]), elapsedSeconds },
});
const recorder = (phase: RecorderPhase, take = 0): CaptureFlowEvent => ({ type: 'recorder', phase, take });
const tap: CaptureFlowEvent = { type: 'tap', repeat: false };
const secondClick: CaptureFlowEvent = { type: 'tap', repeat: true };
const parsed = (request: number, title: unknown = 'Pay rent'): CaptureFlowEvent => ({
  type: 'transcribed',
  request,
  transcript: 'Pay the rent.',
  parse: { title },
});
const failed = (request: number): CaptureFlowEvent => ({ type: 'transcriptionFailed', request, error: 'No.' });
const ended = (request: number, result: SendResult): CaptureFlowEvent => ({
  type: 'sendEnded',
  request,
  result,
  link: null,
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
const after = (state: CaptureFlowState, events: CaptureFlowEvent[]) => run(state, events).state;

const kinds = (effects: CaptureFlowEffect[]) =>
  effects.map((effect) =>
    effect.type === 'transcribe'
      ? `transcribe ${effect.recording.id}`
      : effect.type === 'clearRecording'
        ? `clearRecording ${effect.recording}`
        : effect.type,
  );

/** The capture view shows Asana's Launch, as the first tile sets it up. */
const PICKED = after(INITIAL_FLOW_STATE, [tools(), shown()]);

/** One state of each stage, from the picked flow. */
const ROAD: Record<CaptureFlowState['road']['kind'], CaptureFlowState> = {
  idle: after(PICKED, [{ type: 'error', text: 'Select a destination before saving it.' }]),
  question: after(PICKED, [held(1, 1)]),
  transcribing: after(PICKED, [held(1)]),
  failed: after(PICKED, [held(1), failed(1)]),
  reviewing: after(PICKED, [held(1), parsed(1)]),
  sending: after(PICKED, [held(1), parsed(1), { type: 'send' }]),
};
const TAKE: Record<CaptureFlowState['take']['kind'], CaptureFlowState> = {
  off: PICKED,
  starting: after(PICKED, [tap, recorder('starting', 1)]),
  recording: after(PICKED, [tap, recorder('starting', 1), recorder('recording', 1)]),
  stopping: after(PICKED, [tap, recorder('starting', 1), recorder('recording', 1), tap]),
};

/** One event of each type. */
const EVERY_EVENT: CaptureFlowEvent[] = [
  tap,
  { type: 'stop' },
  { type: 'cancel' },
  recorder('recording', 7),
  held(9),
  { type: 'tick' },
  { type: 'microphoneLost' },
  shown(false),
  tools(),
  { type: 'chooseTool', toolId: NOTION.id },
  { type: 'chooseDestination', destination: { id: 'p-2', name: 'Ops' } },
  { type: 'confirmShort' },
  parsed(1),
  failed(1),
  { type: 'retry' },
  { type: 'edit', field: 'title', value: 'Edited' },
  { type: 'reviewDestination', id: 'p-2', name: 'Ops' },
  { type: 'send' },
  ended(2, created),
  { type: 'reset' },
  { type: 'turbo', on: true },
  { type: 'error', text: 'Oops.' },
  { type: 'successShown' },
  { type: 'sessionEnded' },
  { type: 'restore', review: null, failure: 'Lost.', recording: 9 },
];

describe('the capture flow: stage × event', () => {
  it.each<[string, CaptureFlowState, CaptureFlowEvent, string, string[]]>([
    ['idle: Retry ends the error', ROAD.idle, { type: 'retry' }, 'idle', []],
    [
      'question: Send Anyway transcribes the short take',
      ROAD.question,
      { type: 'confirmShort' },
      'transcribing',
      ['transcribe 1'],
    ],
    ['question: Discard drops the take', ROAD.question, { type: 'reset' }, 'idle', ['clearRecording 1']],
    ['question: a newer take replaces the short one', ROAD.question, held(2), 'transcribing', ['transcribe 2']],
    ['transcribing: the parse arrives for review', ROAD.transcribing, parsed(1), 'reviewing', []],
    ['transcribing: an answer to another request', ROAD.transcribing, parsed(7), 'transcribing', []],
    ['transcribing: a newer take waits its turn', ROAD.transcribing, held(2), 'transcribing', []],
    ['transcribing: the failure', ROAD.transcribing, failed(1), 'failed', []],
    ['failed: Retry sends the take again', ROAD.failed, { type: 'retry' }, 'transcribing', ['transcribe 1']],
    ['failed: Discard drops the take', ROAD.failed, { type: 'reset' }, 'idle', ['clearRecording 1']],
    [
      'failed: a tile the user chooses ends the error',
      ROAD.failed,
      { type: 'chooseTool', toolId: NOTION.id },
      'idle',
      [],
    ],
    ['failed: the capture view listing the same tools again (a remount)', ROAD.failed, tools(), 'failed', []],
    ['failed: the capture view going (the HUD, the history)', ROAD.failed, shown(false), 'failed', []],
    ['failed: a newer finished take replaces it', ROAD.failed, held(2), 'transcribing', ['transcribe 2']],
    ['reviewing: Create', ROAD.reviewing, { type: 'send' }, 'sending', ['create']],
    ['reviewing: Discard drops the take', ROAD.reviewing, { type: 'reset' }, 'idle', ['clearRecording 1']],
    ['reviewing: a newer take waits for the review', ROAD.reviewing, held(2), 'reviewing', []],
    ['sending: created', ROAD.sending, ended(2, created), 'idle', ['clearRecording 1', 'taskCreated']],
    ['sending: refused, the review comes back', ROAD.sending, ended(2, refused), 'reviewing', []],
    ['sending: Discard waits for the answer', ROAD.sending, { type: 'reset' }, 'sending', []],
  ])('road, %s', (_case, state, event, stage, effects) => {
    const step = stepCaptureFlow(state, event);
    expect(step.state.road.kind).toBe(stage);
    expect(kinds(step.effects)).toEqual(effects);
  });

  it.each<[string, CaptureFlowState, CaptureFlowEvent, string, string[]]>([
    ['off: a tap starts', TAKE.off, tap, 'starting', ['startRecording']],
    ['off: a double click’s second click starts nothing', TAKE.off, secondClick, 'off', []],
    ['off: the recorder records (never behind an idle orb)', TAKE.off, recorder('recording', 4), 'recording', []],
    ['starting: a tap cancels the start, the microphone goes', TAKE.starting, tap, 'off', ['cancelStart']],
    ['starting: Cancel', TAKE.starting, { type: 'cancel' }, 'off', ['cancelStart']],
    ['starting: a double click’s second click changes nothing', TAKE.starting, secondClick, 'starting', []],
    ['starting: the capture reports sound', TAKE.starting, recorder('recording', 1), 'recording', []],
    ['starting: the microphone is refused', TAKE.starting, recorder('idle'), 'off', []],
    ['recording: a tap stops', TAKE.recording, tap, 'stopping', ['stopRecording']],
    ['recording: Transcribe', TAKE.recording, { type: 'stop' }, 'stopping', ['stopRecording']],
    ['recording: a double click’s second click changes nothing', TAKE.recording, secondClick, 'recording', []],
    ['recording: Cancel', TAKE.recording, { type: 'cancel' }, 'recording', ['cancelRecording']],
    ['recording: the microphone goes away', TAKE.recording, { type: 'microphoneLost' }, 'stopping', ['stopRecording']],
    ['recording: the automatic stop', TAKE.recording, recorder('stopping', 1), 'stopping', []],
    ['stopping: a tap (a double click’s second) starts nothing', TAKE.stopping, tap, 'stopping', []],
    ['stopping: handed over', TAKE.stopping, recorder('idle'), 'off', []],
  ])('take, %s', (_case, state, event, stage, effects) => {
    const step = stepCaptureFlow(state, event);
    expect(step.state.take.kind).toBe(stage);
    expect(kinds(step.effects)).toEqual(effects);
  });

  // Each stage lists the events it accepts; any other leaves it as it was and asks for nothing.
  const pairs = (side: 'take' | 'road', states: Record<string, CaptureFlowState>) =>
    Object.entries(states).flatMap(([kind, state]) =>
      EVERY_EVENT.filter((event) => !acceptedEvents(side, kind).includes(event.type)).map(
        (event) => [kind, event.type, state, event] as const,
      ),
    );
  it.each(pairs('take', TAKE))('take, %s ignores %s', (_kind, _type, state, event) => {
    const step = stepCaptureFlow({ ...state, road: { kind: 'idle', error: null } }, event);
    expect(step.state.take).toBe(state.take);
    expect(step.effects.filter((effect) => effect.type.endsWith('Recording') || effect.type === 'cancelStart')).toEqual(
      [],
    );
  });
  it.each(pairs('road', ROAD))('road, %s ignores %s', (_kind, _type, state, event) => {
    // A session's end empties every stage; an idle road takes a finished take whose turn it is (below).
    if (event.type === 'sessionEnded' || (state.road.kind === 'idle' && event.type === 'held')) return;
    const step = stepCaptureFlow(state, event);
    expect(step.state.road).toBe(state.road);
  });
});

describe('the capture flow: taps on the orb', () => {
  const recording = after(TAKE.recording, [{ type: 'tick' }, { type: 'tick' }, { type: 'tick' }]);

  it.each([
    ['the full layout', true],
    ['the HUD', false],
  ])(
    'in %s, a double click that stops a take starts no second one, however late the second click comes',
    (_layout, view) => {
      const stopped = after({ ...recording, shown: view }, [tap, secondClick]);
      expect(stopped.take.kind).toBe('stopping');
      // Handed over before the second click: the orb is back at rest, and the second click still starts nothing.
      const { state, effects } = run(stopped, [recorder('idle'), held(1, null), secondClick]);
      expect(state.take.kind).toBe('off');
      expect(kinds(effects)).toEqual(view ? ['transcribe 1'] : []);
      expect(kinds(run(after(stopped, [recorder('idle'), held(1, null)]), [tap]).effects)).toEqual(
        view ? [] : ['startRecording'],
      );
    },
  );

  it('shows a take starting from the tap, and a tap then cancels it without touching the held take', () => {
    const withHeld = after(PICKED, [shown(false), held(1)]);
    const { state, effects } = run(withHeld, [tap]);
    expect(orbLook(state)).toBe('starting');
    expect(kinds(effects)).toEqual(['startRecording']);
    const cancelled = run(state, [recorder('starting', 2), tap, recorder('idle')]);
    expect(kinds(cancelled.effects)).toEqual(['cancelStart']);
    expect(orbLook(cancelled.state)).toBe('idle');
    expect(cancelled.state.held?.id).toBe(1);
  });

  it.each([
    ['no tool', INITIAL_FLOW_STATE, PICK_TILE],
    [
      'no destination',
      after(INITIAL_FLOW_STATE, [tools(), { type: 'chooseTool', toolId: ASANA.id }]),
      PICK_DESTINATION,
    ],
  ])('with %s a tap only says what to pick', (_case, state, text) => {
    const { state: next, effects } = run(state, [tap]);
    expect(next.take.kind).toBe('off');
    expect(effects).toEqual([{ type: 'notice', text }]);
  });

  it('counts the clock from the visible recording, per take, and holds the take with its seconds', () => {
    const { state } = run(TAKE.recording, [
      { type: 'tick' },
      { type: 'tick' },
      recorder('recording', 2),
      { type: 'tick' },
    ]);
    expect(state.clock).toEqual({ take: 2, seconds: 1 });
    const handed = after(state, [
      { type: 'tick' },
      { type: 'tick' },
      recorder('stopping', 2),
      recorder('idle'),
      held(2, null),
    ]);
    expect(handed.road).toMatchObject({ kind: 'transcribing', take: { id: 2, elapsedSeconds: 3 } });
  });

  it('a microphone that goes away ends the take with its recording and says so', () => {
    const state = after(TAKE.recording, [{ type: 'microphoneLost' }, recorder('idle'), held(1)]);
    expect(errorLine(after(TAKE.recording, [{ type: 'microphoneLost' }]))).toEqual({
      text: MICROPHONE_LOST,
      failed: false,
    });
    expect(state.road.kind).toBe('transcribing');
  });
});

describe('the capture flow: a finished take', () => {
  it('is transcribed only while the capture view shows where it goes (nothing transcribes in the HUD)', () => {
    const inHUD = run(PICKED, [shown(false), held(1)]);
    expect(inHUD.effects).toEqual([]);
    expect(kinds(run(inHUD.state, [shown()]).effects)).toEqual(['transcribe 1']);
  });

  it('waits while a take is under way, which will replace it', () => {
    const { effects } = run(TAKE.recording, [held(1), { type: 'retry' }]);
    expect(effects).toEqual([]);
  });

  it('asks about a short take once, and sends it with its short duration after Send Anyway', () => {
    const { state, effects } = run(PICKED, [held(1, 1), shown(false), shown()]);
    expect(state.road).toMatchObject({ kind: 'question', take: { id: 1, elapsedSeconds: 1 } });
    expect(effects).toEqual([]);
    const sent = run(state, [{ type: 'confirmShort' }]);
    expect(sent.effects).toMatchObject([{ type: 'transcribe', recording: { elapsedSeconds: 1 } }]);
  });

  it('is taken once: a parse without content, a created task, or a view coming back never sends it again', () => {
    const empty: CaptureFlowEvent = { type: 'transcribed', request: 1, transcript: 'Hello there', parse: null };
    expect(run(after(PICKED, [held(1)]), [empty, shown(false), shown()]).effects).toEqual([]);
    const sent = after(ROAD.sending, [ended(2, created)]);
    expect(run(sent, [shown(false), shown(), tools()]).effects).toEqual([]);
  });

  it('made in the HUD while a send runs waits, and goes on once only the sent take is dropped', () => {
    const { state, effects } = run(ROAD.sending, [shown(false), held(2), ended(2, created), shown()]);
    expect(kinds(effects)).toEqual(['clearRecording 1', 'taskCreated', 'transcribe 2']);
    expect(state.taskSuccess).toBe(true);
    expect(after(state, [{ type: 'successShown' }]).taskSuccess).toBe(false);
  });

  it('a lost send answer warns of a duplicate, and neither turbo mode nor a remount sends it again', () => {
    const { state, effects } = run(ROAD.sending, [ended(2, lost), { type: 'turbo', on: true }, shown(false), shown()]);
    expect(state.road).toMatchObject({ kind: 'reviewing', error: DUPLICATE_WARNING });
    expect(effects).toEqual([]);
  });

  it('ignores answers of a session that ended', () => {
    const { state } = run(ROAD.transcribing, [{ type: 'sessionEnded' }, parsed(1)]);
    expect(state.road.kind).toBe('idle');
    expect(state.pick.toolId).toBeNull();
  });
});

describe('the capture flow: turbo mode sends by itself only as a parse arrives', () => {
  it.each<[string, boolean, unknown, string[], boolean]>([
    ['turbo on, with a title: sent at once, no review', true, 'Call Ana', ['create'], false],
    ['turbo on, blank title: the review asks for one', true, '  ', [], true],
    ['turbo off: the review', false, 'Call Ana', [], true],
  ])('%s', (_, turbo, title, effects, review) => {
    const { state, effects: ran } = run({ ...ROAD.transcribing, turbo }, [parsed(1, title)]);
    expect(kinds(ran)).toEqual(effects);
    expect(pendingReview(state)).toBe(review);
  });

  it('never sends a parse under review because turbo came on, nor by typing', () => {
    const { state, effects } = run(ROAD.reviewing, [
      { type: 'turbo', on: true },
      { type: 'edit', field: 'title', value: 'Still typing the title' },
      { type: 'turbo', on: false },
      { type: 'turbo', on: true },
    ]);
    expect(effects).toEqual([]);
    expect(state.road).toMatchObject({ kind: 'reviewing', held: { parse: { title: 'Still typing the title' } } });
  });

  it('keeps the parse as it arrived beside the edited one', () => {
    const state = after(ROAD.reviewing, [{ type: 'edit', field: 'title', value: 'Edited' }]);
    expect(state.road).toMatchObject({ held: { parse: { title: 'Edited' }, arrived: { title: 'Pay rent' } } });
  });

  it('the review stays with the tool it was reviewed for while the capture view selects another', () => {
    const { effects } = run(ROAD.reviewing, [{ type: 'chooseTool', toolId: NOTION.id }, { type: 'send' }]);
    expect(effects).toMatchObject([{ type: 'create', target: { toolId: ASANA.id } }]);
  });
});

describe('the capture flow: the pick', () => {
  it('selects the first tile with its destination, and a kept pick before a reload', () => {
    expect(targetOf(PICKED.pick)).toMatchObject({ toolId: ASANA.id, destinationId: 'p-1', destinationName: 'Launch' });
    const kept = after(INITIAL_FLOW_STATE, [
      tools([ASANA, NOTION], { toolId: NOTION.id, destinationId: 'n-9', destinationName: 'Inbox' }),
    ]);
    expect(targetOf(kept.pick)).toMatchObject({ toolId: NOTION.id, destinationId: 'n-9' });
  });

  it('keeps the user’s choices when the view lists the tools again, and leaves a tile chosen again without destination', () => {
    const chosen = after(PICKED, [
      { type: 'chooseTool', toolId: NOTION.id },
      { type: 'chooseDestination', destination: { id: 'n-2', name: 'Reading' } },
      shown(false),
      tools(),
      shown(),
    ]);
    expect(targetOf(chosen.pick)).toMatchObject({ toolId: NOTION.id, destinationId: 'n-2' });
    expect(after(chosen, [{ type: 'chooseTool', toolId: NOTION.id }]).pick.destination).toBeNull();
  });

  it('moves to the first tile when the selected tool is no longer connected', () => {
    const chosen = after(PICKED, [{ type: 'chooseTool', toolId: NOTION.id }, tools([ASANA])]);
    expect(targetOf(chosen.pick)).toMatchObject({ toolId: ASANA.id, destinationId: 'p-1' });
  });
});

describe('the capture flow: what is brought back after the page loaded anew', () => {
  const review = {
    transcript: 'Pay the rent.',
    parse: { title: 'Pay the rent, edited' },
    arrived: { title: 'Pay the rent' },
    target: targetOf(PICKED.pick)!,
    error: DUPLICATE_WARNING,
  };

  it('shows a review with its edits, its parse as it arrived and its target; nothing sends it by itself', () => {
    const { state, effects } = run({ ...PICKED, shown: false, turbo: true }, [
      held(1),
      { type: 'restore', review, failure: null, recording: 1 },
      shown(),
    ]);
    expect(state.road).toMatchObject({
      kind: 'reviewing',
      error: DUPLICATE_WARNING,
      held: { parse: { title: 'Pay the rent, edited' }, arrived: { title: 'Pay the rent' }, take: 1 },
    });
    expect(effects).toEqual([]);
  });

  it('shows a failed transcription with its take, which goes again only on Retry', () => {
    const { state, effects } = run({ ...PICKED, shown: false }, [
      held(1),
      { type: 'restore', review: null, failure: 'Transcription failed.', recording: 1 },
      shown(),
      tools(),
    ]);
    expect(errorLine(state)).toEqual({ text: 'Transcription failed.', failed: true });
    expect(effects).toEqual([]);
    expect(kinds(run(state, [{ type: 'retry' }]).effects)).toEqual(['transcribe 1']);
  });

  it.each<[string, CaptureFlowState]>([
    ['a transcription runs', ROAD.transcribing],
    ['a parse is held', ROAD.reviewing],
    ['a failure is held', ROAD.failed],
  ])('changes nothing while %s', (_case, before) => {
    expect(stepCaptureFlow(before, { type: 'restore', review, failure: null, recording: null }).state.road).toBe(
      before.road,
    );
  });
});
