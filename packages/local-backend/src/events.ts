/**
 * The integration event stream: server-sent events per user. Each integration change goes to every
 * open stream of that user as `integration.changed`; a stream ends after its lifetime with a
 * `reconnect` event, telling the client to mint a new ticket.
 */
import type { ServerResponse } from 'node:http';
import { IntegrationChangedPayloadSchema, type IntegrationChangedPayload } from './contracts.js';
import type { IntegrationChange } from './state/integrations.js';

interface Stream {
  userId: string;
  res: ServerResponse;
  keepAlive: NodeJS.Timeout;
  lifetime: NodeJS.Timeout;
}

export interface StreamTimings {
  keepAliveMs: number;
  lifetimeMs: number;
}

function frame(event: string, data: unknown): string {
  return `event: ${event}\ndata: ${JSON.stringify(data)}\n\n`;
}

export class IntegrationEvents {
  private readonly streams = new Set<Stream>();

  constructor(
    private readonly timings: StreamTimings,
    private readonly clock: () => number,
  ) {}

  open(userId: string, res: ServerResponse): void {
    res.writeHead(200, {
      'Content-Type': 'text/event-stream; charset=utf-8',
      'Cache-Control': 'no-cache, no-transform',
      Connection: 'keep-alive',
      'X-Accel-Buffering': 'no',
    });
    // A comment first, so the client sees the stream open at once.
    res.write(': connected\n\n');
    const stream: Stream = {
      userId,
      res,
      keepAlive: setInterval(() => res.write(': keep-alive\n\n'), this.timings.keepAliveMs),
      lifetime: setTimeout(() => this.end(stream, true), this.timings.lifetimeMs),
    };
    this.streams.add(stream);
    res.on('close', () => this.end(stream, false));
  }

  /** Sends the change to the user's streams; returns how many got it. */
  publish(change: IntegrationChange, extra: Record<string, unknown> = {}): number {
    const payload: IntegrationChangedPayload = IntegrationChangedPayloadSchema.parse({
      ...change,
      at: new Date(this.clock()).toISOString(),
    });
    return this.writeTo(change.userId, frame('integration.changed', { ...payload, ...extra }));
  }

  /** Writes text as it is to the user's streams (malformed events and garbage, for tests). */
  writeRaw(userId: string, text: string): number {
    return this.writeTo(userId, text);
  }

  private writeTo(userId: string, text: string): number {
    let count = 0;
    for (const stream of this.streams) {
      if (stream.userId !== userId) continue;
      stream.res.write(text);
      count += 1;
    }
    return count;
  }

  /** Asks every open stream to reconnect, as the service does when it redeploys. */
  reconnectAll(): number {
    const count = this.streams.size;
    for (const stream of [...this.streams]) this.end(stream, true);
    return count;
  }

  /** Cuts every open stream's connection without a word, as a failing network would. */
  dropAll(): number {
    const count = this.streams.size;
    for (const stream of [...this.streams]) {
      this.end(stream, false);
      stream.res.destroy();
    }
    return count;
  }

  openCount(userId?: string): number {
    return [...this.streams].filter((stream) => userId === undefined || stream.userId === userId).length;
  }

  private end(stream: Stream, askToReconnect: boolean): void {
    if (!this.streams.delete(stream)) return;
    clearInterval(stream.keepAlive);
    clearTimeout(stream.lifetime);
    if (askToReconnect) stream.res.write(frame('reconnect', {}));
    stream.res.end();
  }
}
