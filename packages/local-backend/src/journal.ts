/**
 * What reached the backend, for tests that check what the client sent. Only the method, the path
 * (never the query, which can hold tickets and tokens) and a few headers' presence are kept.
 */
export interface JournalEntry {
  method: string;
  path: string;
  status: number;
  /** The `x-quorvane-client` header, when sent. */
  client: string | null;
  /** Whether a bearer token came with the request (never the token itself). */
  authorized: boolean;
  origin: string | null;
}

const CAPACITY = 2000;

export class Journal {
  private readonly entries: JournalEntry[] = [];

  record(entry: JournalEntry): void {
    this.entries.push(entry);
    if (this.entries.length > CAPACITY) this.entries.shift();
  }

  list(): JournalEntry[] {
    return [...this.entries];
  }

  clear(): void {
    this.entries.length = 0;
  }
}
