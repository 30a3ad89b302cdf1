// The link from the page to an engine session on the host: one session per connection, one
// HTTP exchange per request, envelopes both ways. A session that the host no longer knows,
// or a host that cannot be reached, ends the connection.
import type { Lang } from '../i18n/translate';
import { decodeEnvelope, encodeEnvelope } from './envelope';

/** A request as it goes to the engine: id, kind and the kind's payload fields. */
export type EngineRequestMessage = { id: number; kind: string } & Record<string, unknown>;

/** The engine's answer to one request. */
export interface EngineAnswer {
  id: number;
  ok: boolean;
  kind?: string;
  result?: unknown;
  error?: string;
}

/** What a connection reports back to its client. */
export interface ConnectionHandlers {
  answer(answer: EngineAnswer): void;
  /** The engine session is gone; message is its error text when the host gave one. */
  died(message?: string): void;
}

/** One engine session. */
export interface EngineConnection {
  post(request: EngineRequestMessage): void;
  close(): void;
}

/** Opens engine sessions. */
export interface EngineLink {
  connect(lang: Lang, handlers: ConnectionHandlers): EngineConnection;
}

type Fetch = (input: string, init?: RequestInit) => Promise<Response>;

async function errorText(response: Response): Promise<string | undefined> {
  try {
    const body: unknown = await response.json();
    const error = (body as { error?: unknown } | null)?.error;
    return typeof error === 'string' && error !== '' ? error : undefined;
  } catch {
    return undefined;
  }
}

/** Engine sessions over the host's /engine paths (desktop scheme or serve mode alike). */
export class HttpEngineLink implements EngineLink {
  constructor(private readonly fetchFn: Fetch = (input, init) => fetch(input, init)) {}

  connect(lang: Lang, handlers: ConnectionHandlers): EngineConnection {
    let closed = false;
    const die = (message?: string) => {
      if (closed) return;
      closed = true;
      handlers.died(message);
    };
    const session = this.fetchFn('/engine/session', {
      method: 'POST',
      headers: { 'Content-Type': 'application/json' },
      body: JSON.stringify({ lang }),
    }).then(async (response) => {
      if (!response.ok) throw new SessionLost(await errorText(response));
      const body = (await response.json()) as { session?: unknown };
      if (typeof body.session !== 'string') throw new SessionLost();
      return body.session;
    });
    session.catch((e: unknown) => die(e instanceof SessionLost ? e.message || undefined : undefined));

    // One request at a time: the host reads bodies asynchronously, so a small request sent
    // after a big one could otherwise reach the engine first. While nothing is under way the
    // request leaves at once, before the page goes on to draw what changed.
    let sessionId: string | null = null;
    let idle = false;
    let turn: Promise<unknown> = Promise.resolve();
    const opened: Promise<unknown> = session
      .then(
        (id) => {
          sessionId = id;
        },
        () => undefined,
      )
      .then(() => {
        if (turn === opened) idle = true;
      });
    turn = opened;
    return {
      post: (request) => {
        let body: BodyInit;
        try {
          body = encodeEnvelope(request) as BodyInit;
        } catch (e) {
          // A request that cannot be packed fails alone; nothing went to the host.
          const error = e instanceof Error ? e.message : String(e);
          queueMicrotask(() => {
            if (!closed) handlers.answer({ id: request.id, ok: false, kind: request.kind, error });
          });
          return;
        }
        const send = (id: string) =>
          this.fetchFn(`/engine/request?session=${encodeURIComponent(id)}`, {
            method: 'POST',
            headers: { 'Content-Type': 'application/octet-stream' },
            body,
          });
        let sent: Promise<Response>;
        if (idle && sessionId !== null) {
          try {
            sent = send(sessionId);
          } catch (e) {
            sent = Promise.reject(e);
          }
        } else {
          sent = turn.then(() => session).then(send);
        }
        idle = false;
        const exchange = sent.then(async (response) => {
          // 404: the session (its engine thread) is gone. Other refusals concern this request
          // only, and the engine behind it stays usable.
          if (response.status === 404) throw new SessionLost(await errorText(response));
          let answer: EngineAnswer;
          if (!response.ok) {
            answer = { id: request.id, ok: false, kind: request.kind, error: (await errorText(response)) ?? 'HTTP ' + response.status };
          } else {
            try {
              answer = decodeEnvelope(new Uint8Array(await response.arrayBuffer())) as unknown as EngineAnswer;
            } catch (e) {
              answer = { id: request.id, ok: false, kind: request.kind, error: e instanceof Error ? e.message : String(e) };
            }
          }
          if (!closed) handlers.answer(answer);
        });
        const done: Promise<unknown> = exchange
          .catch(() => undefined)
          .then(() => {
            if (turn === done) idle = true;
          });
        turn = done;
        exchange.catch((e: unknown) => die(e instanceof SessionLost ? e.message || undefined : undefined));
      },
      close: () => {
        closed = true;
      },
    };
  }
}

class SessionLost extends Error {
  constructor(message?: string) {
    super(message ?? '');
  }
}
