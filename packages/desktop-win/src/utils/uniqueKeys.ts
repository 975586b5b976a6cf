/**
 * React keys for a list whose ids come from the backend: each id as it is, and a repeated id with
 * an occurrence number, so two rows never share a key (React would mix their state) whatever the
 * backend sends.
 */
export function uniqueKeys<T>(items: readonly T[], idOf: (item: T) => string): string[] {
  const used = new Set<string>();
  return items.map((item) => {
    const id = idOf(item);
    let key = `id:${id}`;
    for (let n = 1; used.has(key); n += 1) key = `id:${id}#${n}`;
    used.add(key);
    return key;
  });
}
