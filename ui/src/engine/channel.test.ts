import { describe, expect, it } from 'vitest';
import { HttpEngineLink, type EngineAnswer } from './channel';
import { decodeEnvelope, encodeEnvelope } from './envelope';

type Call = { url: string; init?: RequestInit };

function host(answer: (call: Call) => Response | Promise<Response>) {
  const calls: Call[] = [];
  const fetchFn = async (url: string, init?: RequestInit) => {
    calls.push({ url, init });
    return answer({ url, init });
  };
  return { calls, fetchFn };
}

const json = (status: number, body: unknown) => new Response(JSON.stringify(body), { status });
const flush = () => new Promise((r) => setTimeout(r, 5));

function listen() {
  const events: { answers: EngineAnswer[]; deaths: (string | undefined)[] } = { answers: [], deaths: [] };
  return { events, handlers: { answer: (a: EngineAnswer) => events.answers.push(a), died: (m?: string) => events.deaths.push(m) } };
}

describe('HttpEngineLink', () => {
  it('opens a session in the page language and exchanges envelopes with it', async () => {
    const { calls, fetchFn } = host(({ url, init }) => {
      if (url === '/engine/session') return json(200, { session: 's 1' });
      const request = decodeEnvelope(init!.body as Uint8Array);
      return new Response(encodeEnvelope({ id: request.id as number, ok: true, kind: 'render', result: { rgba: new Uint8Array([1, 2, 3, 4]) } }) as BodyInit);
    });
    const { events, handlers } = listen();
    const connection = new HttpEngineLink(fetchFn).connect('en', handlers);
    connection.post({ id: 7, kind: 'open', bytes: new Uint8Array([9]), known: [] });
    await flush();
    expect(JSON.parse(calls[0].init!.body as string)).toEqual({ lang: 'en' });
    expect(calls[1].url).toBe('/engine/request?session=s%201');
    expect(decodeEnvelope(calls[1].init!.body as Uint8Array)).toEqual({ id: 7, kind: 'open', bytes: new Uint8Array([9]), known: [] });
    expect(events.answers).toEqual([{ id: 7, ok: true, kind: 'render', result: { rgba: new Uint8Array([1, 2, 3, 4]) } }]);
    expect(events.deaths).toEqual([]);
  });

  it('sends the next request only when the one before it has its answer', async () => {
    let release!: () => void;
    const held = new Promise<void>((r) => (release = r));
    const { calls, fetchFn } = host(async ({ url, init }) => {
      if (url === '/engine/session') return json(200, { session: 'a' });
      const request = decodeEnvelope(init!.body as Uint8Array);
      if (request.id === 1) await held;
      return new Response(encodeEnvelope({ id: request.id as number, ok: true, kind: request.kind as string, result: {} }) as BodyInit);
    });
    const { events, handlers } = listen();
    const connection = new HttpEngineLink(fetchFn).connect('zh', handlers);
    connection.post({ id: 1, kind: 'm-load', bytes: new Uint8Array(8) });
    connection.post({ id: 2, kind: 'm-render' });
    await flush();
    expect(calls.map((c) => c.url)).toEqual(['/engine/session', '/engine/request?session=a']);
    release();
    await flush();
    expect(calls).toHaveLength(3);
    expect(events.answers.map((a) => a.id)).toEqual([1, 2]);
    // nothing under way: the next request leaves before the poster goes on
    connection.post({ id: 3, kind: 'render' });
    expect(calls).toHaveLength(4);
    connection.post({ id: 4, kind: 'render' });
    expect(calls).toHaveLength(4);
    await flush();
    expect(events.answers.map((a) => a.id)).toEqual([1, 2, 3, 4]);
  });

  it.each([
    ['a refused request', () => json(413, { error: '请求太大' }), '请求太大'],
    ['a failing host', () => new Response('boom', { status: 500 }), 'HTTP 500'],
    ['a malformed answer', () => new Response(new Uint8Array([1]) as BodyInit), undefined],
  ])('fails only the request on %s; the session lives on', async (_name, requestAnswer, message) => {
    const { fetchFn } = host(({ url }) => (url === '/engine/session' ? json(200, { session: 'a' }) : requestAnswer()));
    const { events, handlers } = listen();
    const connection = new HttpEngineLink(fetchFn).connect('zh', handlers);
    connection.post({ id: 1, kind: 'm-load' });
    connection.post({ id: 2, kind: 'render' });
    await flush();
    expect(events.deaths).toEqual([]);
    expect(events.answers.map((a) => [a.id, a.ok, a.kind])).toEqual([
      [1, false, 'm-load'],
      [2, false, 'render'],
    ]);
    if (message) expect(events.answers[0].error).toBe(message);
    else expect(events.answers[0].error).toMatch(/./);
  });

  it('fails a request that cannot be packed on its own, and the session goes on', async () => {
    const { calls, fetchFn } = host(({ url, init }) => {
      if (url === '/engine/session') return json(200, { session: 'a' });
      const request = decodeEnvelope(init!.body as Uint8Array);
      return new Response(encodeEnvelope({ id: request.id as number, ok: true, kind: 'render', result: {} }) as BodyInit);
    });
    const { events, handlers } = listen();
    const connection = new HttpEngineLink(fetchFn).connect('zh', handlers);
    connection.post({ id: 1, kind: 'render', spec: { n: 1n } });
    connection.post({ id: 2, kind: 'render' });
    await flush();
    expect(calls).toHaveLength(2); // the session and the second request
    expect(events.deaths).toEqual([]);
    expect(events.answers.map((a) => [a.id, a.ok])).toEqual([
      [1, false],
      [2, true],
    ]);
  });

  it.each([
    ['an unknown session', () => json(404, { error: '计算线程出错' }), '计算线程出错'],
    ['an unreachable host', () => Promise.reject(new TypeError('fetch failed')), undefined],
  ])('reports %s once as a dead session', async (_name, requestAnswer, message) => {
    const { fetchFn } = host(({ url }) => (url === '/engine/session' ? json(200, { session: 'a' }) : requestAnswer()));
    const { events, handlers } = listen();
    const connection = new HttpEngineLink(fetchFn).connect('zh', handlers);
    connection.post({ id: 1, kind: 'render' });
    connection.post({ id: 2, kind: 'render' });
    await flush();
    expect(events.deaths).toEqual([message]);
    expect(events.answers).toEqual([]);
  });

  it('reports a refused session as a dead one', async () => {
    const { fetchFn } = host(() => json(403, { error: 'forbidden' }));
    const { events, handlers } = listen();
    new HttpEngineLink(fetchFn).connect('zh', handlers);
    await flush();
    expect(events.deaths).toEqual(['forbidden']);
  });
});
