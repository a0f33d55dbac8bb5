import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import type { FakeBridge } from '../test-support/fake-bridge';
import { fakeBackend } from '../test-support/fake-backend';
import { FakeClock } from '../test-support/fake-clock';
import { answer, type FakeTransport } from '../test-support/fake-transport';
import { useFakeBridge } from '../test-support/setup';
import { NEWS_FILE } from './news-cache';
import { NewsService } from './news-service';
import { testPost } from './test-posts';

const START = Date.parse('2026-12-13T12:00:00Z');
const HOUR = 3_600_000;

let bridge: FakeBridge;
let clock: FakeClock;
let transport: FakeTransport;
/** The function's next answers (the last one repeats); an Error is a failed connection. */
let answers: Array<unknown>;
let requests: number;
let restore: () => void;

function service(): NewsService {
  return new NewsService();
}

const stored = () => bridge.saved.get(NEWS_FILE)?.state as { baseline: boolean; seen: string[]; savedAt: number; posts: Array<{ id: string }> } | undefined;

beforeEach(() => {
  bridge = useFakeBridge();
  ({ transport, clock, restore } = fakeBackend(new FakeClock(START)));
  answers = [];
  requests = 0;
  transport.on('GET', '/functions/v1/launcher-news', (request) => {
    const url = new URL(request.url);
    if (url.searchParams.has('image')) return answer.bytes(200, new Uint8Array([1, 2, 3]), { 'Content-Type': 'image/png' });
    requests += 1;
    const next = answers.length > 1 ? answers.shift() : answers[0];
    if (next instanceof Error) throw new TypeError('Failed to fetch');
    return next instanceof Response ? next : answer.json(200, next);
  });
});

afterEach(() => restore());

describe('news service', () => {
  it('counts the posts of the first fetch as seen and only later posts as new', async () => {
    answers = [{ posts: [testPost('a'), testPost('b')] }];
    const news = service();
    await news.fetch();
    expect(news.getState()).toMatchObject({ status: 'ready', stale: false });
    expect(news.unseenIds()).toEqual([]);
    expect(stored()).toMatchObject({ baseline: true, seen: ['a', 'b'], savedAt: START });

    await clock.advance(31_000);
    answers = [{ posts: [testPost('c', { publishedAt: '2026-12-13T11:00:00Z' }), testPost('a'), testPost('b')] }];
    await news.fetch();
    expect(news.unseenIds()).toEqual(['c']);

    await news.markSeen('c');
    expect(news.unseenIds()).toEqual([]);
    expect(stored()?.seen).toEqual(['a', 'b', 'c']);
  });

  it('keeps the previous posts, marked stale, when an answer is refused or the fetch fails', async () => {
    answers = [{ posts: [testPost('a')] }, { posts: [testPost('a'), testPost('b', { url: 'https://example.com/posts/b' })] }, new Error('offline')];
    const news = service();
    await news.fetch();
    await news.fetch({ force: true });
    expect(news.getState()).toMatchObject({ status: 'ready', stale: true, posts: [{ id: 'a' }] });
    await news.fetch({ force: true });
    expect(news.getState()).toMatchObject({ status: 'ready', stale: true });
  });

  it('is unavailable when the first fetch fails and nothing is cached', async () => {
    answers = [new Error('offline')];
    const news = service();
    expect(news.getState().status).toBe('loading');
    await news.fetch();
    expect(news.getState()).toMatchObject({ status: 'unavailable', posts: [] });
  });

  it('skips a fetch within 30 seconds of the last unless forced', async () => {
    answers = [{ posts: [] }];
    const news = service();
    await news.fetch();
    await clock.advance(29_000);
    await news.fetch();
    expect(requests).toBe(1);
    await news.fetch({ force: true });
    expect(requests).toBe(2);
    await clock.advance(30_000);
    await news.fetch();
    expect(requests).toBe(3);
  });

  it.each([
    ['23 hours', 23 * HOUR, 'ready'],
    ['25 hours', 25 * HOUR, 'unavailable'],
  ])('starting offline with a cache saved %s ago', async (_name, age, status) => {
    bridge.seed(NEWS_FILE, { state: { baseline: true, seen: ['a'], savedAt: START - age, posts: [testPost('a'), testPost('b')] } });
    answers = [new Error('offline')];
    const news = service();
    await news.fetch();
    expect(news.getState().status).toBe(status);
    if (status === 'ready') {
      expect(news.getState()).toMatchObject({ stale: true, posts: [{ id: 'a' }, { id: 'b' }] });
      // The seen set survived the restart: only b is new.
      expect(news.unseenIds()).toEqual(['b']);
    }
  });

  it('ignores a cache whose seen list is broken, or whose time lies ahead', async () => {
    bridge.seed(NEWS_FILE, { state: { baseline: true, seen: ['ok', 'not ok'], savedAt: START + 61_000, posts: [testPost('a')] } });
    answers = [{ posts: [testPost('a')] }];
    const news = service();
    await news.fetch();
    // No baseline was loaded, so this first fetch makes one.
    expect(news.unseenIds()).toEqual([]);
    expect(stored()?.seen).toEqual(['a']);
  });

  it('keeps the newest 256 seen ids', async () => {
    const seen = Array.from({ length: 256 }, (_, index) => `old-${index}`);
    bridge.seed(NEWS_FILE, { state: { baseline: true, seen, savedAt: START, posts: [] } });
    answers = [{ posts: [testPost('fresh')] }];
    const news = service();
    await news.fetch();
    await news.markSeen('fresh');
    expect(stored()?.seen).toHaveLength(256);
    expect(stored()?.seen[0]).toBe('old-1');
    expect(stored()?.seen.at(-1)).toBe('fresh');
  });

  it('marks only current posts, and a failed save changes nothing and is reported', async () => {
    bridge.seed(NEWS_FILE, { state: { baseline: true, seen: [], savedAt: START, posts: [testPost('a')] } });
    answers = [{ posts: [testPost('a')] }];
    const news = service();
    await news.fetch();
    await news.markSeen('gone');
    expect(stored()?.seen).toEqual([]);

    bridge.fail('store.save', 'disk full');
    await expect(news.markSeen('a')).rejects.toThrow('disk full');
    expect(news.unseenIds()).toEqual(['a']);
    expect(bridge.files.get(NEWS_FILE)?.get('state')).toMatchObject({ seen: [] });
  });

  it('joins a running fetch', async () => {
    answers = [{ posts: [] }];
    const news = service();
    await Promise.all([news.fetch({ force: true }), news.fetch({ force: true })]);
    expect(requests).toBe(1);
  });
});

describe('news polling', () => {
  it('fetches at once, every five minutes while visible, and on coming online or visible', async () => {
    answers = [{ posts: [] }];
    let visibility: DocumentVisibilityState = 'visible';
    vi.spyOn(document, 'visibilityState', 'get').mockImplementation(() => visibility);
    const news = service();
    news.startPolling();
    await clock.advance(0);
    expect(requests).toBe(1);

    await clock.advance(300_000);
    expect(requests).toBe(2);

    visibility = 'hidden';
    await clock.advance(300_000);
    expect(requests).toBe(2);

    visibility = 'visible';
    document.dispatchEvent(new Event('visibilitychange'));
    await clock.advance(0);
    expect(requests).toBe(3);

    await clock.advance(31_000);
    window.dispatchEvent(new Event('online'));
    await clock.advance(0);
    expect(requests).toBe(4);

    news.stopPolling();
    expect(clock.pending).toBe(0);
    window.dispatchEvent(new Event('online'));
    await clock.advance(600_000);
    expect(requests).toBe(4);
  });
});

describe('the news function', () => {
  it('is asked as a guest with the public key, without credentials or caches', async () => {
    answers = [{ posts: [] }];
    await service().fetch();
    const [request] = transport.requests;
    expect(request?.method).toBe('GET');
    expect(request?.headers.get('apikey')).toBeTruthy();
    expect(request?.headers.has('authorization')).toBe(false);
    expect(request?.init).toMatchObject({ credentials: 'omit', cache: 'no-store', redirect: 'manual' });
  });

  it.each([
    ['an HTML answer', answer.text(200, '{"posts":[]}', { 'Content-Type': 'text/html' })],
    ['an answer over 16384 bytes', answer.json(200, { posts: [], pad: 'x'.repeat(16_400) })],
    ['a declared length that is not digits', answer.json(200, { posts: [] }, { 'Content-Length': '+12' })],
    ['an error status', answer.json(500, { posts: [] })],
    ['a redirect', new Response(null, { status: 302, headers: { Location: 'https://example.com/' } })],
  ])('refuses %s', async (_name, response) => {
    answers = [response];
    const news = service();
    await news.fetch();
    expect(news.getState().status).toBe('unavailable');
  });

  it.each([
    ['a PNG picture', 'image/png', 3, true],
    ['an SVG picture', 'image/svg+xml', 3, false],
    ['a picture over 5000000 bytes', 'image/jpeg', 5_000_001, false],
  ])('gives %s to the page only when its type and size fit', async (_name, type, size, shown) => {
    answers = [{ posts: [testPost('a', { image: true })] }];
    transport.on('GET', (url) => url.searchParams.get('image') === 'a', () => answer.bytes(200, new Uint8Array(size), { 'Content-Type': type }));
    const news = service();
    await news.fetch();
    const picture = await news.fetchImage('a');
    expect(picture !== null).toBe(shown);
    if (picture) expect(picture.type).toBe(type);
    expect(await news.fetchImage('not-current')).toBeNull();
  });
});
