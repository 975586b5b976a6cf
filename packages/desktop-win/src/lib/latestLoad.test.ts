import { afterEach, describe, expect, it } from 'vitest';
import { installSessionStore, type SessionStoreDouble } from './testing/sessionStore';
import { clearAuthToken, setTokenPair } from '../services/tokenStore';
import { createLatestLoad, type Load } from './latestLoad';

/**
 * One interleaving: `begin X` starts load X, `answer X` delivers its answer (applied only while X
 * is current), `supersede` is a local change or leaving, `session` a sign-out or a new sign-in.
 */
type Step = `begin ${string}` | `answer ${string}` | 'supersede' | 'session';

interface Outcome {
  applied: string[];
  aborted: string[];
}

function play(steps: Step[], bound = true): Outcome {
  let session = 1;
  const loads = createLatestLoad(bound ? { session: () => session } : { session: null });
  const begun = new Map<string, Load>();
  const applied: string[] = [];
  for (const step of steps) {
    const [verb, name = ''] = step.split(' ');
    if (verb === 'begin') begun.set(name, loads.begin());
    else if (verb === 'answer' && begun.get(name)?.current()) applied.push(name);
    else if (verb === 'supersede') loads.supersede();
    else if (verb === 'session') session += 1;
  }
  const aborted = [...begun].filter(([, load]) => load.signal.aborted).map(([name]) => name);
  return { applied, aborted };
}

describe('createLatestLoad', () => {
  it.each<[string, Step[], Outcome]>([
    ['one load answers', ['begin a', 'answer a'], { applied: ['a'], aborted: [] }],
    [
      'two loads answer out of order: only the newer counts',
      ['begin a', 'begin b', 'answer b', 'answer a'],
      { applied: ['b'], aborted: ['a'] },
    ],
    [
      'two loads answer in order: the older was superseded before it answered',
      ['begin a', 'begin b', 'answer a', 'answer b'],
      { applied: ['b'], aborted: ['a'] },
    ],
    [
      'a load superseded by a local change, then answering',
      ['begin a', 'supersede', 'answer a'],
      { applied: [], aborted: ['a'] },
    ],
    [
      'a load begun after a local change counts',
      ['begin a', 'supersede', 'begin b', 'answer a', 'answer b'],
      { applied: ['b'], aborted: ['a'] },
    ],
    ['a sign-out while a load is in flight', ['begin a', 'session', 'answer a'], { applied: [], aborted: [] }],
    [
      'a new sign-in while the old session’s load is in flight, then a load of the new session',
      ['begin a', 'session', 'begin b', 'answer a', 'answer b'],
      { applied: ['b'], aborted: ['a'] },
    ],
  ])('%s', (_, steps, outcome) => {
    expect(play(steps)).toEqual(outcome);
  });

  it('loads made without a session outlive a session change, never a newer load', () => {
    expect(play(['begin a', 'session', 'answer a'], false)).toEqual({ applied: ['a'], aborted: [] });
    expect(play(['begin a', 'begin b', 'session', 'answer a', 'answer b'], false)).toEqual({
      applied: ['b'],
      aborted: ['a'],
    });
  });

  it('the abort reaches the request the load was given to', async () => {
    const loads = createLatestLoad({ session: null });
    const requests: string[] = [];
    const request = (name: string, signal: AbortSignal) =>
      new Promise<string>((resolve, reject) => {
        requests.push(name);
        signal.addEventListener('abort', () => reject(new DOMException('aborted', 'AbortError')));
        setTimeout(() => resolve(name), 0);
      });
    const first = loads.begin();
    const firstAnswer = request('first', first.signal);
    const second = loads.begin();
    const secondAnswer = request('second', second.signal);
    await expect(firstAnswer).rejects.toMatchObject({ name: 'AbortError' });
    await expect(secondAnswer).resolves.toBe('second');
    loads.supersede();
    expect(second.signal.aborted).toBe(true);
    expect(requests).toEqual(['first', 'second']);
  });

  describe('bound to the token store’s session by default', () => {
    let store: SessionStoreDouble | undefined;
    afterEach(() => store?.restore());

    it.each([
      ['a sign-out', () => clearAuthToken()],
      ['another sign-in', () => setTokenPair('A2', 'R2')],
    ])('%s makes the load in flight stale', async (_, change) => {
      store = installSessionStore();
      await setTokenPair('A1', 'R1');
      const load = createLatestLoad().begin();
      expect(load.current()).toBe(true);
      await change();
      expect(load.current()).toBe(false);
    });
  });
});
