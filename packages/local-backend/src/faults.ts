/**
 * Fault switches for tests: per method and path, answer with a forced status, add latency, or drop
 * the connection, for a number of requests or until cleared.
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
  /** How many requests it applies to; absent means until cleared. */
  times?: number | undefined;
}

export interface Fault extends FaultRule {
  id: number;
  /** Requests it has applied to so far. */
  hits: number;
}

export class Faults {
  private readonly active: Fault[] = [];
  private nextId = 1;

  add(rule: FaultRule): Fault {
    const fault: Fault = { ...rule, method: rule.method.toUpperCase(), id: this.nextId++, hits: 0 };
    this.active.push(fault);
    return fault;
  }

  /** The first fault for this request, counted as used; undefined when none applies. */
  take(method: string, path: string): Fault | undefined {
    const fault = this.active.find(
      (candidate) =>
        candidate.path === path &&
        (candidate.method === method || (candidate.method === '*' && method !== 'OPTIONS')),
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
    return index >= 0;
  }

  clear(): void {
    this.active.length = 0;
  }
}
