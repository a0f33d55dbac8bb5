// News posts from the backend, cached for offline display, with the ids the player has seen
// (the notification centre counts the others). The shell starts polling at page start and
// stops it at unload; the home page shows the state and fetches the post pictures.

import type { Clock } from '../backend/clock';
import { backendEnvironment } from '../backend/environment';
import { config } from '../config';
import { Hooks } from '../core/hooks';
import { SerialQueue } from '../core/serial-queue';
import { Emitter, type Listener, type Subscribable, type Unsubscribe } from '../core/store';
import { STORE_FILES, storeFile } from '../settings/store-file';
import { NEWS_STATE_KEY, newestSeen, readNewsCache, type StoredNewsState } from './news-cache';
import { isNewsId, validateNewsPosts, type NewsPost } from './news-post';
import { backendNewsSource, type NewsSource } from './news-source';

export type { NewsPost } from './news-post';

export interface NewsState {
  status: 'loading' | 'ready' | 'unavailable';
  posts: readonly NewsPost[];
  /** The posts shown come from the cache, or from before a failed fetch. */
  stale: boolean;
}

export interface NewsServiceOptions {
  source?: NewsSource;
  /** Patreon's web host, as post addresses must name it. */
  patreonHost?: string;
  /** The clock; by default the backend environment's, looked up when needed. */
  clock?: Clock;
}

/** A fetch that is not forced is skipped this soon after the previous one started. */
export const FETCH_SPACING_MS = 30_000;
export const POLL_INTERVAL_MS = 300_000;

export class NewsService implements Subscribable {
  readonly #emitter = new Emitter();
  readonly #queue = new SerialQueue();
  readonly #source: NewsSource;
  readonly #patreonHost: string;
  readonly #fixedClock: Clock | undefined;
  readonly #file = storeFile(STORE_FILES.news.name, { autoSave: STORE_FILES.news.autoSave });
  #state: NewsState = { status: 'loading', posts: [], stale: false };
  #cacheLoad: Promise<void> | null = null;
  #cacheLoaded = false;
  #baseline = false;
  #seen = new Set<string>();
  #savedAt: number | null = null;
  #lastFetchStart: number | null = null;
  #running: Promise<void> | null = null;
  #polling: Hooks | null = null;

  constructor(options: NewsServiceOptions = {}) {
    this.#source = options.source ?? backendNewsSource;
    this.#patreonHost = options.patreonHost ?? config.patreonHost;
    this.#fixedClock = options.clock;
  }

  get #clock(): Clock {
    return this.#fixedClock ?? backendEnvironment().clock;
  }

  #now(): number {
    return this.#clock.now();
  }

  getState(): Readonly<NewsState> {
    return this.#state;
  }

  subscribe(listener: Listener): Unsubscribe {
    return this.#emitter.subscribe(listener);
  }

  /** The current posts the player has not seen; none until a baseline exists. */
  unseenIds(): string[] {
    if (!this.#cacheLoaded || !this.#baseline) return [];
    return this.#state.posts.filter((post) => !this.#seen.has(post.id)).map((post) => post.id);
  }

  isCurrent(id: string): boolean {
    return this.#state.posts.some((post) => post.id === id);
  }

  /** Fetches the posts (one fetch at a time; a fetch soon after the last is skipped unless forced). */
  fetch(options: { force?: boolean } = {}): Promise<void> {
    if (!this.#running) {
      const running = this.#fetch(options.force === true).finally(() => {
        if (this.#running === running) this.#running = null;
      });
      this.#running = running;
    }
    return this.#running;
  }

  /** Remembers that the player saw a current post; a failed save rejects and changes nothing. */
  markSeen(id: string): Promise<void> {
    if (!isNewsId(id)) return Promise.resolve();
    return this.#queue.run(async () => {
      await this.#loadCache();
      if (!this.isCurrent(id) || this.#seen.has(id)) return;
      const seen = newestSeen([...this.#seen, id]);
      await this.#save({ baseline: true, seen });
      this.#seen = new Set(seen);
      this.#baseline = true;
      this.#emitter.notify();
    });
  }

  /** The picture of a current post, or null (no picture, wrong type, too large, failed, cancelled). */
  async fetchImage(id: string, signal?: AbortSignal): Promise<Blob | null> {
    const post = this.#state.posts.find((entry) => entry.id === id);
    if (!post?.image) return null;
    try {
      return await this.#source.image(id, signal);
    } catch {
      return null;
    }
  }

  /** An immediate fetch, one every five minutes while visible, and on coming online or visible. */
  startPolling(): void {
    if (this.#polling) return;
    const hooks = (this.#polling = new Hooks());
    const poll = () => void this.fetch();
    poll();
    const clock = this.#clock;
    const timer = clock.setInterval(() => {
      if (document.visibilityState === 'visible') poll();
    }, POLL_INTERVAL_MS);
    hooks.add(() => clock.clearInterval(timer));
    hooks.listen(window, 'online', poll);
    hooks.listen(document, 'visibilitychange', () => {
      if (document.visibilityState === 'visible') poll();
    });
  }

  stopPolling(): void {
    this.#polling?.dispose();
    this.#polling = null;
  }

  async #fetch(force: boolean): Promise<void> {
    await this.#loadCache();
    const start = this.#now();
    if (!force && this.#lastFetchStart !== null && start - this.#lastFetchStart < FETCH_SPACING_MS) return;
    this.#lastFetchStart = start;
    let posts: NewsPost[] | null = null;
    try {
      const answer = await this.#source.posts();
      const list = typeof answer === 'object' && answer !== null ? (answer as { posts?: unknown }).posts : undefined;
      posts = validateNewsPosts(list, this.#now(), this.#patreonHost);
    } catch {
      posts = null;
    }
    if (posts) {
      this.#state = { status: 'ready', posts, stale: false };
      this.#savedAt = this.#now();
      await this.#queue.run(async () => {
        let seen = [...this.#seen];
        // The first successful fetch of an installation counts its posts as seen, so only
        // posts published later are news to the player.
        if (!this.#baseline) seen = newestSeen([...seen, ...this.#state.posts.map((post) => post.id)]);
        this.#seen = new Set(seen);
        this.#baseline = true;
        await this.#save({ baseline: true, seen }).catch(() => undefined);
      });
    } else {
      const shown = this.#state.posts.length > 0;
      this.#state = { status: shown ? 'ready' : 'unavailable', posts: this.#state.posts, stale: shown };
    }
    this.#emitter.notify();
  }

  #loadCache(): Promise<void> {
    this.#cacheLoad ??= (async () => {
      try {
        const loaded = readNewsCache(await this.#file.read(NEWS_STATE_KEY), this.#now(), this.#patreonHost);
        if (loaded.seen) {
          this.#seen = new Set(loaded.seen);
          this.#baseline = true;
        }
        if (loaded.cached && this.#state.status === 'loading') {
          this.#state = { status: 'ready', posts: loaded.cached.posts, stale: true };
          this.#savedAt = loaded.cached.savedAt;
        }
      } catch {
        // An unreadable cache is an empty one.
      }
      this.#cacheLoaded = true;
      this.#emitter.notify();
    })();
    return this.#cacheLoad;
  }

  /** Sets and saves the cache; on failure the previous value (or its absence) is put back. */
  #save(patch: Pick<StoredNewsState, 'baseline' | 'seen'>): Promise<void> {
    const value: StoredNewsState = { ...patch, savedAt: this.#savedAt, posts: [...this.#state.posts] };
    return this.#file.write(NEWS_STATE_KEY, value);
  }
}

export const news = new NewsService();
