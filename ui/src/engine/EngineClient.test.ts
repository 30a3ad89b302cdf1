import { describe, expect, it } from 'vitest';
import type { ConnectionHandlers, EngineConnection, EngineLink, EngineRequestMessage } from './channel';
import { EngineClient, EngineError } from './EngineClient';
import { FRAME_LOST } from './framePatch';

/** A link whose sessions record requests and answer only when told to. */
class FakeLink implements EngineLink {
  sessions: { lang: string; requests: EngineRequestMessage[]; handlers: ConnectionHandlers; closed: boolean }[] = [];

  connect(lang: string, handlers: ConnectionHandlers): EngineConnection {
    const session = { lang, requests: [] as EngineRequestMessage[], handlers, closed: false };
    this.sessions.push(session);
    return { post: (r) => session.requests.push(r), close: () => (session.closed = true) };
  }

  get last() {
    return this.sessions[this.sessions.length - 1];
  }
  requests(kind?: string) {
    return this.sessions.flatMap((s) => s.requests).filter((r) => !kind || r.kind === kind);
  }
  answer(id: number, result: unknown = { id }) {
    this.last.handlers.answer({ id, ok: true, kind: 'x', result });
  }
  fail(id: number, error: string) {
    this.last.handlers.answer({ id, ok: false, error });
  }
}

const flush = () => new Promise((r) => setTimeout(r, 0));

function settled<T>(p: Promise<T>) {
  const state: { value?: T; error?: Error; done: boolean } = { done: false };
  p.then(
    (value) => Object.assign(state, { value, done: true }),
    (error: Error) => Object.assign(state, { error, done: true }),
  );
  return state;
}

describe('EngineClient', () => {
  it('opens one session at creation and numbers requests from 1', async () => {
    const link = new FakeLink();
    const client = new EngineClient(link, 'en');
    expect(link.sessions).toHaveLength(1);
    expect(link.last.lang).toBe('en');
    const a = settled(client.verify([], []));
    const b = settled(client.robustness({ x: 1 }));
    expect(link.requests().map((r) => [r.id, r.kind])).toEqual([
      [1, 'verify'],
      [2, 'm-robustness'],
    ]);
    // answers may come in any order; they are matched by id, and unknown ids are ignored
    link.answer(99);
    link.fail(2, '没有这个模块：x');
    link.answer(1, 'first');
    await flush();
    expect(a.value).toBe('first');
    expect(b.error).toBeInstanceOf(EngineError);
    expect(b.error?.message).toBe('没有这个模块：x');
  });

  it('coalesces three renders behind a running one into null, null and one more engine render', async () => {
    const link = new FakeLink();
    const client = new EngineClient(link, 'zh');
    const first = settled(client.render({ n: 0 }, 1));
    const second = settled(client.render({ n: 1 }, 1));
    const third = settled(client.render({ n: 2 }, 1));
    await flush();
    expect(second).toMatchObject({ done: true, value: null }); // superseded as soon as the third came
    expect(third.done).toBe(false);
    const fourth = settled(client.render({ n: 3 }, 2));
    await flush();
    expect(third).toMatchObject({ done: true, value: null });
    expect(link.requests('render')).toHaveLength(1);

    link.answer(1, 'frame 0');
    await flush();
    expect(first.value).toBe('frame 0');
    expect(link.requests('render').map((r) => [r.spec, r.scale])).toEqual([
      [{ n: 0 }, 1],
      [{ n: 3 }, 2],
    ]);
    expect(fourth.done).toBe(false);
    link.answer(link.requests('render')[1].id, 'frame 3');
    await flush();
    expect(fourth.value).toBe('frame 3');

    // idle again: the next render goes straight to the engine
    client.render({ n: 4 }, 1);
    expect(link.requests('render')).toHaveLength(3);
  });

  it('starts the waiting render also when the running one fails', async () => {
    const link = new FakeLink();
    const client = new EngineClient(link, 'zh');
    const first = settled(client.render({ moduleId: 'nope' }, 1));
    const next = settled(client.render({ moduleId: 'foundation' }, 1));
    link.fail(1, '没有这个模块：nope');
    await flush();
    expect(first.error?.message).toBe('没有这个模块：nope');
    expect(link.requests('render')).toHaveLength(2);
    link.answer(2, 'ok');
    await flush();
    expect(next.value).toBe('ok');
  });

  it.each([
    ['without a message', undefined, '计算线程出错'],
    ['with the thread message', 'out of stack', 'out of stack'],
  ])('fails every waiting caller when the engine dies %s, then opens a new session', async (_n, message, expected) => {
    const link = new FakeLink();
    const client = new EngineClient(link, 'zh');
    const running = settled(client.render({ n: 0 }, 1));
    const waiting = settled(client.render({ n: 1 }, 1));
    const other = settled(client.exportFigure({}, {}));
    link.last.handlers.died(message);
    await flush();
    for (const s of [running, waiting, other]) {
      expect(s.error).toBeInstanceOf(EngineError);
      expect(s.error?.message).toBe(expected);
    }
    expect(link.last.closed).toBe(true);
    expect(link.requests('render')).toHaveLength(1); // the waiting render was not started on the dead session

    // a late answer from the dead session changes nothing; the next render runs at once on a new session
    link.answer(1, 'late');
    const again = settled(client.render({ n: 2 }, 1));
    expect(link.sessions).toHaveLength(2);
    expect(link.last.requests.map((r) => [r.id, r.kind])).toEqual([[3, 'render']]);
    link.answer(3, 'fresh');
    await flush();
    expect(again.value).toBe('fresh');
    expect(running.value).toBeUndefined();
  });

  it('ignores a second death report of a session it already gave up', async () => {
    const link = new FakeLink();
    const client = new EngineClient(link, 'zh');
    const dead = link.last;
    dead.handlers.died();
    const fresh = settled(client.packPlan({}));
    dead.handlers.died('again');
    link.answer(1, new Uint8Array([1]));
    await flush();
    expect(fresh.value).toEqual(new Uint8Array([1]));
  });
});

describe('EngineClient coalescing per render kind', () => {
  it.each([
    ['m-render', (c: EngineClient, n: number) => c.renderMeasured({ n }, 1), 'spec'],
    ['m-lanes', (c: EngineClient, n: number) => c.renderLanes({ n }, 1), 'spec'],
    ['p-render', (c: EngineClient, n: number) => c.renderBoard({ n }, 1), 'plan'],
  ] as const)('%s: a newer request replaces the waiting one, and kinds do not wait on each other', async (kind, ask, field) => {
    const link = new FakeLink();
    const client = new EngineClient(link, 'zh');
    const first = settled(ask(client, 0));
    const figure = settled(client.render({ n: 9 }, 1)); // another kind goes straight to the engine
    const second = settled(ask(client, 1));
    const third = settled(ask(client, 2));
    await flush();
    expect(second).toMatchObject({ done: true, value: null });
    expect(link.requests(kind)).toHaveLength(1);
    expect(link.requests('render')).toHaveLength(1);
    link.answer(1, 'a');
    await flush();
    expect(first.value).toBe('a');
    expect(link.requests(kind).map((r) => r[field])).toEqual([{ n: 0 }, { n: 2 }]);
    link.answer(link.requests(kind)[1].id, 'c');
    link.answer(2, 'f');
    await flush();
    expect([third.value, figure.value]).toEqual(['c', 'f']);
  });

  it('keeps the last frame of a render kind, names it as the base and lays patches over it', async () => {
    const link = new FakeLink();
    const client = new EngineClient(link, 'zh');
    const frame = (fill: number) => new Uint8Array(2 * 2 * 4).fill(fill);
    const first = settled(client.render({ n: 0 }, 1));
    expect(link.requests('render')[0].base).toBeUndefined();
    link.answer(1, { frame: 7, width: 2, height: 2, rgba: frame(1) });
    await flush();
    expect(first.value).toMatchObject({ frame: 7, rgba: frame(1) });

    // a patch of the one 2 × 2 tile: the caller gets the whole frame
    const second = settled(client.render({ n: 1 }, 1));
    expect(link.requests('render')[1].base).toBe(7);
    link.answer(2, { frame: 8, width: 2, height: 2, patch: { base: 7, tile: 2, tiles: [0], pixels: frame(5) } });
    await flush();
    expect(second.value).toEqual({ frame: 8, width: 2, height: 2, rgba: frame(5) });

    // a failed render leaves the held frame; a patch on a frame not held fails, and the next goes whole
    const failed = settled(client.render({ n: 2 }, 1));
    link.fail(3, '没有这个模块：x');
    await flush();
    expect(failed.error?.message).toBe('没有这个模块：x');
    const lost = settled(client.render({ n: 3 }, 1));
    expect(link.requests('render')[3].base).toBe(8);
    link.answer(4, { frame: 9, width: 2, height: 2, patch: { base: 6, tile: 2, tiles: [], pixels: frame(0).subarray(0, 0) } });
    await flush();
    expect(lost.error).toBeInstanceOf(EngineError);
    expect(lost.error?.message).toBe(FRAME_LOST);
    client.render({ n: 4 }, 1);
    expect(link.requests('render')[4].base).toBeUndefined();
  });
});
