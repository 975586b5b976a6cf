/**
 * Token pairs. Access tokens are short-lived (the lifetime is configurable so tests can exercise the
 * client's refresh); a refresh token is single-use: refreshing rotates the pair. Every pair descends
 * from one sign-in, its rotation family; a spent refresh token presented again means two holders of
 * one session, so the family's live tokens are revoked, as real token services do.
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
  family: string;
}

interface Family {
  userId: string;
  /** The family's one unspent refresh token. */
  live: string;
  /** Refresh tokens already rotated. */
  spent: Set<string>;
}

/** Every live and spent token, as JSON holds them. */
export interface StoredSessions {
  access: [string, AccessEntry][];
  refresh: [string, RefreshEntry][];
  families: [string, { userId: string; live: string; spent: string[] }][];
}

export type AccessCheck = { kind: 'valid'; userId: string } | { kind: 'expired' } | { kind: 'invalid' };

const newToken = (prefix: string) => prefix + randomBytes(32).toString('base64url');

export class Sessions {
  private readonly access = new Map<string, AccessEntry>();
  private readonly refresh = new Map<string, RefreshEntry>();
  private readonly families = new Map<string, Family>();
  /** Spent refresh token -> its family, while the family lives. */
  private readonly spent = new Map<string, string>();

  constructor(
    private readonly clock: Clock,
    private readonly accessTtlMs: number,
    private readonly refreshTtlMs: number,
  ) {}

  snapshot(): StoredSessions {
    return {
      access: [...this.access],
      refresh: [...this.refresh],
      families: [...this.families].map(([id, family]) => [id, { ...family, spent: [...family.spent] }]),
    };
  }

  restore(stored: StoredSessions): void {
    for (const [token, entry] of stored.access) this.access.set(token, entry);
    for (const [token, entry] of stored.refresh) this.refresh.set(token, entry);
    for (const [id, family] of stored.families) {
      this.families.set(id, { ...family, spent: new Set(family.spent) });
      for (const token of family.spent) this.spent.set(token, id);
    }
  }

  /** A pair for a new sign-in: the first of a new rotation family. */
  issue(userId: string, source: string): TokenPair {
    const familyId = newToken('fam_');
    const pair = this.pairIn(familyId, userId, source);
    this.families.set(familyId, { userId, live: pair.refreshToken, spent: new Set() });
    return pair;
  }

  check(token: string): AccessCheck {
    const entry = this.access.get(token);
    if (!entry) return { kind: 'invalid' };
    return entry.expiresAt > this.clock() ? { kind: 'valid', userId: entry.userId } : { kind: 'expired' };
  }

  /**
   * A new pair for a live refresh token, which is then spent; undefined otherwise. A spent token
   * ends its whole family.
   */
  rotate(refreshToken: string): { userId: string; pair: TokenPair } | undefined {
    const reused = this.spent.get(refreshToken);
    if (reused !== undefined) {
      this.endFamily(reused);
      return undefined;
    }
    const entry = this.refresh.get(refreshToken);
    const family = entry && this.families.get(entry.family);
    if (!entry || !family) return undefined;
    if (entry.expiresAt <= this.clock()) {
      this.endFamily(entry.family);
      return undefined;
    }
    this.drop(refreshToken);
    this.spent.set(refreshToken, entry.family);
    family.spent.add(refreshToken);
    const pair = this.pairIn(entry.family, entry.userId, entry.source);
    family.live = pair.refreshToken;
    return { userId: entry.userId, pair };
  }

  /** Ends the session a refresh token belongs to (live or spent), with every token of its family. */
  revoke(refreshToken: string): void {
    const family = this.refresh.get(refreshToken)?.family ?? this.spent.get(refreshToken);
    if (family !== undefined) this.endFamily(family);
  }

  /** Ends every session of a user, as a password reset does. */
  revokeUser(userId: string): void {
    for (const [id, family] of this.families) if (family.userId === userId) this.endFamily(id);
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

  private pairIn(familyId: string, userId: string, source: string): TokenPair {
    const refreshToken = newToken('qrt_');
    this.refresh.set(refreshToken, {
      userId,
      source,
      family: familyId,
      expiresAt: this.clock() + this.refreshTtlMs,
    });
    const token = newToken('qat_');
    this.access.set(token, { userId, refreshToken, expiresAt: this.clock() + this.accessTtlMs });
    return { token, refreshToken };
  }

  /** Forgets a refresh token and the access tokens issued with it. */
  private drop(refreshToken: string): void {
    this.refresh.delete(refreshToken);
    for (const [token, entry] of this.access) if (entry.refreshToken === refreshToken) this.access.delete(token);
  }

  private endFamily(familyId: string): void {
    const family = this.families.get(familyId);
    if (!family) return;
    this.drop(family.live);
    for (const token of family.spent) this.spent.delete(token);
    this.families.delete(familyId);
  }
}
