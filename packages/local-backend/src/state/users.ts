/** Accounts: e-mail and password, or an identity provider's sign-in without a password. */
import { randomUUID } from 'node:crypto';
import type { IntegrationType, User } from '../contracts.js';
import type { IdentityProvider } from '../tools.js';
import type { Clock } from './clock.js';

export interface UserRecord {
  id: string;
  email: string;
  name: string | null;
  picture: string | null;
  /** scrypt hash; null for an account made through an identity provider. */
  passwordHash: string | null;
  /** Providers the account has signed in with. */
  providers: Set<IdentityProvider>;
  emailVerified: boolean;
  turboMode: boolean;
  isAdmin: boolean;
  createdAt: string;
  /** The tool the user chose as primary, connected or not. */
  primaryIntegrationType: IntegrationType | null;
}

export interface NewUser {
  email: string;
  passwordHash: string | null;
  name?: string | null;
  emailVerified: boolean;
  provider?: IdentityProvider;
  turboMode?: boolean;
  isAdmin?: boolean;
}

/** A user record as JSON holds it: the providers as a list. */
export type StoredUser = Omit<UserRecord, 'providers'> & { providers: IdentityProvider[] };

export class Users {
  private readonly byId = new Map<string, UserRecord>();

  constructor(private readonly clock: Clock) {}

  snapshot(): StoredUser[] {
    return [...this.byId.values()].map((user) => ({ ...user, providers: [...user.providers] }));
  }

  restore(users: StoredUser[]): void {
    for (const user of users) this.byId.set(user.id, { ...user, providers: new Set(user.providers) });
  }

  /** `email` must already be normalised (trimmed, lower case), as the contracts' e-mail rule gives it. */
  byEmail(email: string): UserRecord | undefined {
    for (const user of this.byId.values()) if (user.email === email) return user;
    return undefined;
  }

  get(id: string): UserRecord | undefined {
    return this.byId.get(id);
  }

  /**
   * The account for `input.email`: the existing one, or a new one made from `input`. Looking up and
   * inserting are one step, so callers that awaited something (a password hash) since their own
   * check can never make a second account for one address.
   */
  findOrCreate(input: NewUser): { user: UserRecord; created: boolean } {
    const existing = this.byEmail(input.email);
    if (existing) return { user: existing, created: false };
    const user: UserRecord = {
      id: randomUUID(),
      email: input.email,
      name: input.name ?? null,
      picture: null,
      passwordHash: input.passwordHash,
      providers: new Set(input.provider ? [input.provider] : []),
      emailVerified: input.emailVerified,
      turboMode: input.turboMode ?? false,
      isAdmin: input.isAdmin ?? false,
      createdAt: new Date(this.clock()).toISOString(),
      primaryIntegrationType: null,
    };
    this.byId.set(user.id, user);
    return { user, created: true };
  }
}

/** The wire user record, exactly the members the contract declares. */
export function toWireUser(user: UserRecord): User {
  return {
    id: user.id,
    email: user.email,
    name: user.name,
    picture: user.picture,
    isAdmin: user.isAdmin,
    turboMode: user.turboMode,
    hasPassword: user.passwordHash !== null,
    createdAt: user.createdAt,
  };
}
