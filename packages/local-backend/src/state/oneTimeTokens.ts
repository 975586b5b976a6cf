/**
 * Single-use secrets with an expiry: password-reset and verification tokens, portal keys and stream
 * tickets. Taking a token removes it.
 */
import { randomBytes } from 'node:crypto';
import type { Clock } from './clock.js';

export interface Entry<T> {
  value: T;
  expiresAt: number;
}

export class OneTimeTokens<T> {
  private readonly entries = new Map<string, Entry<T>>();

  constructor(
    private readonly clock: Clock,
    private readonly ttlMs: number,
    /** Backend-issued e-mail tokens are 64 hexadecimal characters (32 random bytes). */
    private readonly encoding: 'hex' | 'base64url' = 'hex',
  ) {}

  snapshot(): [string, Entry<T>][] {
    return [...this.entries];
  }

  restore(entries: [string, Entry<T>][]): void {
    for (const [token, entry] of entries) this.entries.set(token, entry);
  }

  issue(value: T): string {
    const token = randomBytes(32).toString(this.encoding);
    this.entries.set(token, { value, expiresAt: this.clock() + this.ttlMs });
    return token;
  }

  /** The token's value, once; undefined when unknown, used or expired. */
  take(token: string): T | undefined {
    const entry = this.entries.get(token);
    if (!entry) return undefined;
    this.entries.delete(token);
    return entry.expiresAt > this.clock() ? entry.value : undefined;
  }

  /** Drops every token whose value matches, e.g. older reset links once a newer one is sent. */
  revokeWhere(predicate: (value: T) => boolean): void {
    for (const [token, entry] of this.entries) if (predicate(entry.value)) this.entries.delete(token);
  }
}
