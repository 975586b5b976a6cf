/**
 * Fault switches for tests: per method and path, answer with a forced status, add latency, drop
 * the connection, or hold the request until the test releases it, for a number of requests or until
 * cleared.
 */
export interface FaultRule {
  /** An HTTP method, or `*` for every method (preflights excepted). */
  method: string;
  /** The exact path, without the query. */
  path: string;
  status?: number | undefined;
  body?: unknown;
  headers?: Record<string, string> | undefined;
  delayMs?: number | undefined;
  /** Close the connection without answering. */
  drop?: boolean | undefined;
  /**
   * Hold each request until the fault is released (or removed, or cleared); it then goes on as the
   * other members say, or to its route when they say nothing. A released fault holds no more.
   */
  hold?: boolean | undefined;
  /**
   * Let the route run first, then answer with `status` in place of its reply, or with `drop` cut the
   * answer off after its first bytes: the change is made but its answer is lost, as when a
   * connection breaks after the backend acted.
   */
  afterRoute?: boolean | undefined;
  /** How many requests it applies to; absent means until cleared. */
  times?: number | undefined;
}

export interface Fault extends FaultRule {
  id: number;
  /** Requests it has applied to so far. */
  hits: number;
  /** Requests it holds now. */
  held: number;
}

export class Faults {
  private readonly active: Fault[] = [];
  private nextId = 1;
  /** Per held fault: its requests waiting for the release. */
  private readonly waiting = new Map<number, Array<() => void>>();
  private readonly released = new Set<number>();

  add(rule: FaultRule): Fault {
    const fault: Fault = { ...rule, method: rule.method.toUpperCase(), id: this.nextId++, hits: 0, held: 0 };
    this.active.push(fault);
    return fault;
  }

  /** Settles when `fault` is released; at once for a fault that holds nothing. */
  async holdFor(fault: Fault): Promise<void> {
    if (!fault.hold || this.released.has(fault.id)) return;
    fault.held++;
    await new Promise<void>((resolve) => {
      this.waiting.set(fault.id, [...(this.waiting.get(fault.id) ?? []), resolve]);
    });
    fault.held--;
  }

  /** Lets every request `id` holds go on; false for an unknown fault. */
  release(id: number): boolean {
    const known = this.waiting.has(id) || this.active.some((fault) => fault.id === id);
    if (known) this.released.add(id);
    for (const resume of this.waiting.get(id) ?? []) resume();
    this.waiting.delete(id);
    return known;
  }

  /** The first fault for this request, counted as used; undefined when none applies. */
  take(method: string, path: string): Fault | undefined {
    const fault = this.active.find(
      (candidate) =>
        candidate.path === path && (candidate.method === method || (candidate.method === '*' && method !== 'OPTIONS')),
    );
    if (!fault) return undefined;
    fault.hits++;
    if (fault.times !== undefined && fault.hits >= fault.times) this.remove(fault.id);
    return fault;
  }

  list(): Fault[] {
    return [...this.active];
  }

  remove(id: number): boolean {
    const index = this.active.findIndex((fault) => fault.id === id);
    if (index >= 0) this.active.splice(index, 1);
    this.release(id);
    return index >= 0;
  }

  clear(): void {
    this.active.length = 0;
    for (const id of [...this.waiting.keys()]) this.release(id);
  }
}
