import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';

// The page's one context lives as long as the module: each test loads it afresh.
let holdSessionAudio: typeof import('./sessionAudio').holdSessionAudio;

/** A context whose resumes and suspends take effect when the test says, in any order. */
class SlowAudioContext extends EventTarget {
  static instance: SlowAudioContext;
  state: AudioContextState = 'suspended';
  readonly requests: { to: AudioContextState; finish: () => void }[] = [];
  readonly resume = vi.fn(() => this.request('running'));
  readonly suspend = vi.fn(() => this.request('suspended'));
  constructor() {
    super();
    SlowAudioContext.instance = this;
  }
  private request(to: AudioContextState) {
    return new Promise<void>((resolve) => {
      this.requests.push({
        to,
        finish: () => {
          this.state = to;
          this.dispatchEvent(new Event('statechange'));
          resolve();
        },
      });
    });
  }
  /** Lets the oldest request still waiting of kind `to` take effect. */
  finish(to: AudioContextState) {
    const index = this.requests.findIndex((request) => request.to === to);
    const [request] = this.requests.splice(index, 1);
    request!.finish();
  }
}

const settled = () => new Promise((resolve) => setTimeout(resolve, 0));

beforeEach(async () => {
  vi.resetModules();
  ({ holdSessionAudio } = await import('./sessionAudio'));
  vi.stubGlobal('AudioContext', SlowAudioContext);
});
afterEach(() => {
  vi.unstubAllGlobals();
});

describe('holdSessionAudio', () => {
  it('runs the context while held and suspends it after the last release', async () => {
    const first = holdSessionAudio();
    const context = SlowAudioContext.instance;
    let running = false;
    void first.running.then(() => (running = true));
    await settled();
    expect(running).toBe(false);

    context.finish('running');
    await settled();
    expect(running).toBe(true);

    const second = holdSessionAudio();
    first.release();
    first.release();
    expect(context.suspend).not.toHaveBeenCalled();
    second.release();
    await settled();
    context.finish('suspended');
    await settled();
    expect(context.state).toBe('suspended');
    expect(context.resume).toHaveBeenCalledTimes(1);
  });

  it('a suspend that finishes after the next hold leaves the context running, and that holder waits for it', async () => {
    const first = holdSessionAudio();
    const context = SlowAudioContext.instance;
    context.finish('running');
    await settled();
    first.release(); // asks for a suspend, which takes its time
    await settled();
    expect(context.suspend).toHaveBeenCalledTimes(1);

    const next = holdSessionAudio();
    let running = false;
    void next.running.then(() => (running = true));
    context.finish('suspended');
    await settled();
    expect(running).toBe(false);
    expect(context.resume).toHaveBeenCalledTimes(2);

    context.finish('running');
    await settled();
    expect(context.state).toBe('running');
    expect(running).toBe(true);
  });
});
