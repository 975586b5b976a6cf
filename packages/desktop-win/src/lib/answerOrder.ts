/**
 * Numbers overlapping requests so that an answer is applied only when no newer one has been: a
 * slow, older answer that arrives last must not overwrite what a newer answer (or a local change
 * made after the older request began) put in place.
 */
export interface AnswerOrder {
  /** Numbers a new request. */
  begin(): number;
  /** True when the answer to request `n` may be applied; from then on older answers may not. */
  accept(n: number): boolean;
  /** A local change: every request begun so far is older than it. */
  supersedeAll(): void;
  /** No request was begun after `n`. */
  isLatest(n: number): boolean;
}

export function createAnswerOrder(): AnswerOrder {
  let begun = 0;
  let applied = 0;
  return {
    begin: () => ++begun,
    accept(n) {
      if (n <= applied) return false;
      applied = n;
      return true;
    },
    supersedeAll() {
      applied = begun;
    },
    isLatest: (n) => n === begun,
  };
}
