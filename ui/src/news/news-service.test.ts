import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { useFakeBridge } from '../test-support/setup';
import type { FakeBridge } from '../test-support/fake-bridge';
import { NEWS_FILE } from './news-cache';
import { NewsService } from './news-service';
import type { NewsSource } from './news-source';
import { testPost } from './test-posts';

const START = Date.parse('2026-12-13T12:00:00Z');
const HOUR = 3_600_000;

let bridge: FakeBridge;
let clock: number;
let answers: Array<unknown>;
let requests: number;

const source: NewsSource = {
  posts: async () => {
    requests += 1;
    const answer = answers.length > 1 ? answers.shift() : answers[0];
    if (answer instanceof Error) throw answer;
    return answer;
  },
  image: async () => new Blob(['x'], { type: 'image/png' }),
};

function service(): NewsService {
  return new NewsService({ source, patreonHost: 'patreon.com', now: () => clock });
}

const stored = () => bridge.saved.get(NEWS_FILE)?.state as { baseline: boolean; seen: string[]; savedAt: number; posts: Array<{ id: string }> } | undefined;

beforeEach(() => {
  bridge = useFakeBridge();
  clock = START;
  answers = [];
  requests = 0;
});

describe('news service', () => {
  it('counts the posts of the first fetch as seen and only later posts as new', async () => {
    answers = [{ posts: [testPost('a'), testPost('b')] }];
    const news = service();
    await news.fetch();
    expect(news.getState()).toMatchObject({ status: 'ready', stale: false });
    expect(news.unseenIds()).toEqual([]);
    expect(stored()).toMatchObject({ baseline: true, seen: ['a', 'b'], savedAt: START });

    clock += 31_000;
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
    clock += 29_000;
    await news.fetch();
    expect(requests).toBe(1);
    await news.fetch({ force: true });
    expect(requests).toBe(2);
    clock += 30_000;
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
  afterEach(() => {
    vi.useRealTimers();
  });

  it('fetches at once, every five minutes while visible, and on coming online or visible', async () => {
    vi.useFakeTimers({ now: START });
    answers = [{ posts: [] }];
    let visibility: DocumentVisibilityState = 'visible';
    vi.spyOn(document, 'visibilityState', 'get').mockImplementation(() => visibility);
    const news = new NewsService({ source, patreonHost: 'patreon.com' });
    news.startPolling();
    await vi.advanceTimersByTimeAsync(0);
    expect(requests).toBe(1);

    await vi.advanceTimersByTimeAsync(300_000);
    expect(requests).toBe(2);

    visibility = 'hidden';
    await vi.advanceTimersByTimeAsync(300_000);
    expect(requests).toBe(2);

    visibility = 'visible';
    document.dispatchEvent(new Event('visibilitychange'));
    await vi.advanceTimersByTimeAsync(0);
    expect(requests).toBe(3);

    await vi.advanceTimersByTimeAsync(31_000);
    window.dispatchEvent(new Event('online'));
    await vi.advanceTimersByTimeAsync(0);
    expect(requests).toBe(4);

    news.stopPolling();
    await vi.advanceTimersByTimeAsync(600_000);
    window.dispatchEvent(new Event('online'));
    await vi.advanceTimersByTimeAsync(0);
    expect(requests).toBe(4);
  });
});
