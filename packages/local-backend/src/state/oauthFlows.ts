/**
 * OAuth round trips in flight. A sign-in with an identity provider is keyed by the client's
 * one-time poll key and completes when the provider's callback arrives; a task tool's authorisation
 * is keyed by its `state`. The stand-in's provider pages issue authorisation codes that the
 * callbacks redeem, as real providers do.
 */
import { randomBytes } from 'node:crypto';
import type { IntegrationType } from '../contracts.js';
import type { IdentityProvider } from '../tools.js';
import type { Clock } from './clock.js';
import type { TokenPair } from './sessions.js';

const FLOW_TTL_MS = 10 * 60 * 1000;

export type SignInOutcome =
  { kind: 'pending' } | { kind: 'complete'; userId: string; pair: TokenPair } | { kind: 'failed'; message: string };

export interface SignIn {
  provider: IdentityProvider;
  pollKey: string;
  source: string;
  createdAt: number;
  outcome: SignInOutcome;
}

export interface ToolAuthorisation {
  type: IntegrationType;
  userId: string;
  /** `desktop_deeplink` ends at the app's deep link; anything else ends at a page. */
  source: string;
  /** The surface that started it, reported with the change it makes. */
  surface: string;
  createdAt: number;
}

export type Flow = { kind: 'sign-in'; signIn: SignIn } | { kind: 'tool'; authorisation: ToolAuthorisation };

/** Who the user said they are on a provider page. */
export interface Identity {
  email: string;
  name: string | null;
}

const randomId = () => randomBytes(24).toString('base64url');

export class OAuthFlows {
  private readonly signInsByKey = new Map<string, SignIn>();
  private readonly flowsByState = new Map<string, Flow>();
  private readonly codes = new Map<string, { state: string; identity: Identity }>();

  constructor(private readonly clock: Clock) {}

  /** Starts (or restarts) a sign-in for a poll key; returns the `state` for the provider. */
  startSignIn(provider: IdentityProvider, pollKey: string, source: string): string {
    const signIn: SignIn = {
      provider,
      pollKey,
      source,
      createdAt: this.clock(),
      outcome: { kind: 'pending' },
    };
    this.signInsByKey.set(pollKey, signIn);
    return this.remember({ kind: 'sign-in', signIn });
  }

  startToolAuthorisation(authorisation: Omit<ToolAuthorisation, 'createdAt'>): string {
    return this.remember({ kind: 'tool', authorisation: { ...authorisation, createdAt: this.clock() } });
  }

  signIn(pollKey: string): SignIn | undefined {
    const signIn = this.signInsByKey.get(pollKey);
    if (signIn && this.expired(signIn.createdAt)) {
      this.signInsByKey.delete(pollKey);
      return undefined;
    }
    return signIn;
  }

  /** A completed sign-in hands out its tokens once. */
  forgetSignIn(pollKey: string): void {
    this.signInsByKey.delete(pollKey);
  }

  flow(state: string): Flow | undefined {
    const flow = this.flowsByState.get(state);
    if (!flow) return undefined;
    const createdAt = flow.kind === 'sign-in' ? flow.signIn.createdAt : flow.authorisation.createdAt;
    if (!this.expired(createdAt)) return flow;
    this.flowsByState.delete(state);
    return undefined;
  }

  /** The callback has run; the state cannot be used again. */
  finish(state: string): void {
    this.flowsByState.delete(state);
  }

  issueCode(state: string, identity: Identity): string {
    const code = randomId();
    this.codes.set(code, { state, identity });
    return code;
  }

  /** The identity behind a code, once, and only for the state it was issued for. */
  redeemCode(code: string, state: string): Identity | undefined {
    const entry = this.codes.get(code);
    this.codes.delete(code);
    return entry?.state === state ? entry.identity : undefined;
  }

  /** Flows still waiting for the user, for the index page and the admin listing. */
  pending(): Array<{ state: string; flow: Flow }> {
    return [...this.flowsByState]
      .filter(([state]) => this.flow(state) !== undefined)
      .map(([state, flow]) => ({ state, flow }));
  }

  private remember(flow: Flow): string {
    const state = randomId();
    this.flowsByState.set(state, flow);
    return state;
  }

  private expired(createdAt: number): boolean {
    return this.clock() - createdAt >= FLOW_TTL_MS;
  }
}
