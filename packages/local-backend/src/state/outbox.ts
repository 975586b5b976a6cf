/** The e-mails the backend would have sent; tests and people read them through the admin endpoints. */
import type { Clock } from './clock.js';

export interface Mail {
  id: number;
  to: string;
  kind: 'password-reset' | 'email-verification';
  subject: string;
  text: string;
  /** The link the e-mail carries. */
  link: string;
  /** The one-time token inside the link. */
  token: string;
  sentAt: string;
}

export class Outbox {
  private readonly mails: Mail[] = [];
  private nextId = 1;

  constructor(private readonly clock: Clock) {}

  snapshot(): Mail[] {
    return [...this.mails];
  }

  restore(mails: Mail[]): void {
    this.mails.push(...mails);
    this.nextId = Math.max(this.nextId, ...mails.map((mail) => mail.id + 1));
  }

  send(mail: Omit<Mail, 'id' | 'sentAt'>): Mail {
    const sent = { ...mail, id: this.nextId++, sentAt: new Date(this.clock()).toISOString() };
    this.mails.push(sent);
    return sent;
  }

  /** Newest last; optionally only those to one address. */
  list(to?: string): Mail[] {
    return this.mails.filter((mail) => to === undefined || mail.to === to.trim().toLowerCase());
  }

  clear(): void {
    this.mails.length = 0;
  }
}
