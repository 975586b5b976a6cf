import { describe, expect, it } from 'vitest';
import { uniqueKeys } from './uniqueKeys';

describe('uniqueKeys', () => {
  it.each([
    ['distinct ids', ['a', 'b'], ['id:a', 'id:b']],
    ['a repeated id', ['a', 'b', 'a', 'a'], ['id:a', 'id:b', 'id:a#1', 'id:a#2']],
    ['empty ids', ['', ''], ['id:', 'id:#1']],
    // An id that looks like a numbered repeat still cannot take another row's key.
    ['an id shaped like a repeat', ['a', 'a', 'a#1'], ['id:a', 'id:a#1', 'id:a#1#1']],
  ])('%s', (_what, ids, keys) => {
    const result = uniqueKeys(ids, (id) => id);
    expect(result).toEqual(keys);
    expect(new Set(result).size).toBe(ids.length);
  });
});
