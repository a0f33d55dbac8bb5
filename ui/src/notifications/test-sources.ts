// Stand-ins for the notification centre's four sources, for unit tests.

import { Emitter } from '../core/store';
import type { NewsPost } from '../news/news-post';
import type { NewsState } from '../news/news-service';
import { testPost } from '../news/test-posts';
import type { LauncherUpdateState } from '../updater/launcher-updater';
import type { AnnouncementItem } from './notification-summary';

/** The four sources as plain values, each with its own emitter. */
export class FakeSources {
  readonly ticketsEmitter = new Emitter();
  readonly updaterEmitter = new Emitter();
  readonly newsEmitter = new Emitter();
  readonly gamesEmitter = new Emitter();
  userId: string | null = null;
  unread = 0;
  updater: LauncherUpdateState = {
    phase: 'idle',
    currentVersion: '1.0.8',
    development: false,
    automatic: false,
    requiresSystemAuthorization: false,
    percent: null,
    availableVersion: null,
    didNotStart: null,
    error: null,
  };
  posts: NewsPost[] = [];
  unseen: string[] = [];
  announcements: AnnouncementItem[] = [];

  readonly sources = {
    tickets: { subscribe: (l: () => void) => this.ticketsEmitter.subscribe(l), unreadCount: () => this.unread },
    updater: { subscribe: (l: () => void) => this.updaterEmitter.subscribe(l), getState: () => this.updater },
    news: {
      subscribe: (l: () => void) => this.newsEmitter.subscribe(l),
      getState: (): NewsState => ({ status: 'ready', posts: this.posts, stale: false }),
      unseenIds: () => this.unseen,
    },
    gameUpdates: { subscribe: (l: () => void) => this.gamesEmitter.subscribe(l), announcements: () => this.announcements },
    confirmedUserId: () => this.userId,
  };

  offerUpdate(version: string, patch: Partial<LauncherUpdateState> = {}): void {
    this.updater = { ...this.updater, phase: 'available', availableVersion: version, ...patch };
    this.updaterEmitter.notify();
  }

  publish(...ids: string[]): void {
    this.posts = ids.map((id) => testPost(id) as unknown as NewsPost);
    this.newsEmitter.notify();
  }
}

