/**
 * Token pairs. Access tokens are short-lived (the lifetime is configurable so tests can exercise the
 * client's refresh); a refresh token is single-use: refreshing rotates the pair.
 */
import { randomBytes } from 'node:crypto';
import type { Clock } from './clock.js';

export interface TokenPair {
  token: string;
  refreshToken: string;
}

interface AccessEntry {
  userId: string;
  expiresAt: number;
  refreshToken: string;
}

interface RefreshEntry {
  userId: string;
  expiresAt: number;
  /** The surface that signed in (the client header or the OAuth start's `source`). */
  source: string;
}

export type AccessCheck = { kind: 'valid'; userId: string } | { kind: 'expired' } | { kind: 'invalid' };

const newToken = (prefix: string) => prefix + randomBytes(32).toString('base64url');

export class Sessions {
  private readonly access = new Map<string, AccessEntry>();
  private readonly refresh = new Map<string, RefreshEntry>();

  constructor(
    private readonly clock: Clock,
    private readonly accessTtlMs: number,
    private readonly refreshTtlMs: number,
  ) {}

  issue(userId: string, source: string): TokenPair {
    const refreshToken = newToken('qrt_');
    this.refresh.set(refreshToken, { userId, source, expiresAt: this.clock() + this.refreshTtlMs });
    const token = newToken('qat_');
    this.access.set(token, { userId, refreshToken, expiresAt: this.clock() + this.accessTtlMs });
    return { token, refreshToken };
  }

  check(token: string): AccessCheck {
    const entry = this.access.get(token);
    if (!entry) return { kind: 'invalid' };
    return entry.expiresAt > this.clock() ? { kind: 'valid', userId: entry.userId } : { kind: 'expired' };
  }

  /** A new pair for a live refresh token, which is then spent; undefined otherwise. */
  rotate(refreshToken: string): { userId: string; pair: TokenPair } | undefined {
    const entry = this.refresh.get(refreshToken);
    if (!entry) return undefined;
    this.revoke(refreshToken);
    if (entry.expiresAt <= this.clock()) return undefined;
    return { userId: entry.userId, pair: this.issue(entry.userId, entry.source) };
  }

  /** Ends the session of a refresh token and of the access tokens issued with it. */
  revoke(refreshToken: string): void {
    this.refresh.delete(refreshToken);
    for (const [token, entry] of this.access)
      if (entry.refreshToken === refreshToken) this.access.delete(token);
  }

  /** Ends every session of a user, as a password reset does. */
  revokeUser(userId: string): void {
    for (const [token, entry] of this.refresh) if (entry.userId === userId) this.revoke(token);
  }

  /** Makes live access tokens expire now (all, or one user's); their refresh tokens stay valid. */
  expireAccess(userId?: string): number {
    let count = 0;
    for (const entry of this.access.values()) {
      if (userId !== undefined && entry.userId !== userId) continue;
      if (entry.expiresAt > this.clock()) count++;
      entry.expiresAt = Math.min(entry.expiresAt, this.clock());
    }
    return count;
  }
}
