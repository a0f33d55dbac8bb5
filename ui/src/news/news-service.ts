// News posts from the backend, cached for offline display. The shell starts polling at page
// start and stops it at unload; fetching, caching and seen markers arrive with the home-page work.

import { Emitter, type Listener, type Subscribable, type Unsubscribe } from '../core/store';

export interface NewsPost {
  id: string;
  title: string;
  excerpt: string;
  publishedAt: string;
  url: string;
  image: boolean;
  membersOnly: boolean;
}

export interface NewsState {
  status: 'loading' | 'ready' | 'unavailable';
  posts: readonly NewsPost[];
  stale: boolean;
}

export class NewsService implements Subscribable {
  readonly #emitter = new Emitter();
  #state: NewsState = { status: 'loading', posts: [], stale: false };

  getState(): Readonly<NewsState> {
    return this.#state;
  }

  subscribe(listener: Listener): Unsubscribe {
    return this.#emitter.subscribe(listener);
  }

  startPolling(): void {}

  stopPolling(): void {}

  async fetch(_options: { force?: boolean } = {}): Promise<void> {}

  unseenIds(): string[] {
    return [];
  }

  async markSeen(_id: string): Promise<void> {}
}

export const news = new NewsService();
