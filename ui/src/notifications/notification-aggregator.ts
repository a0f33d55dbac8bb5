// Gathers the four sources into one summary and tells its subscribers only when something the
// player can see changed. The launcher-update "seen" marker lives here, in
// `launcher-notifications.json`; news and game updates keep their own markers.

import { Emitter, type Listener, type Subscribable, type Unsubscribe } from '../core/store';
import { STORE_FILES, storeFile } from '../settings/store-file';
import type { NewsState } from '../news/news-service';
import { isVersionText, type LauncherUpdateState } from '../updater/launcher-updater';
import { EMPTY_SUMMARY, summarise, summaryChanged, type AnnouncementItem, type NotificationSummary } from './notification-summary';

export const NOTIFICATIONS_FILE = STORE_FILES.notifications.name;
export const SEEN_UPDATE_KEY = 'last-seen-update-version';

export interface NotificationSources {
  tickets: Subscribable & { unreadCount(): number };
  updater: Subscribable & { getState(): Readonly<LauncherUpdateState> };
  news: Subscribable & { getState(): Readonly<NewsState>; unseenIds(): string[] };
  gameUpdates: Subscribable & { announcements(): readonly AnnouncementItem[] };
  /** The signed-in user's id when the address is confirmed, else null. */
  confirmedUserId(): string | null;
}

export class NotificationAggregator implements Subscribable {
  readonly #emitter = new Emitter();
  /** The file's own serial queue carries the marker's reads and writes. */
  readonly #file = storeFile(NOTIFICATIONS_FILE, { autoSave: STORE_FILES.notifications.autoSave });
  readonly #sources: NotificationSources;
  #summary: NotificationSummary = EMPTY_SUMMARY;
  /** undefined until the marker has been read. */
  #seenUpdateVersion: string | null | undefined = undefined;
  #unsubscribers: Unsubscribe[] = [];
  #started = false;

  constructor(sources: NotificationSources) {
    this.#sources = sources;
  }

  getSummary(): NotificationSummary {
    return this.#summary;
  }

  subscribe(listener: Listener): Unsubscribe {
    return this.#emitter.subscribe(listener);
  }

  start(): void {
    if (this.#started) return;
    this.#started = true;
    const recompute = () => this.recompute();
    const { tickets, updater, news, gameUpdates } = this.#sources;
    this.#unsubscribers = [tickets, updater, news, gameUpdates].map((source) => source.subscribe(recompute));
    this.recompute();
    void this.#file
      .read(SEEN_UPDATE_KEY)
      .then(
        (stored) => (this.#seenUpdateVersion = isVersionText(stored) ? stored : null),
        () => (this.#seenUpdateVersion = null),
      )
      .then(() => this.recompute());
  }

  stop(): void {
    for (const unsubscribe of this.#unsubscribers.splice(0)) unsubscribe();
    this.#started = false;
  }

  /** Computes the summary again; subscribers hear of it only when it changed. */
  recompute(): void {
    const { tickets, updater, news, gameUpdates, confirmedUserId } = this.#sources;
    const newsState = news.getState();
    const next = summarise({
      confirmedUserId: confirmedUserId(),
      ticketUnreadCount: tickets.unreadCount(),
      updater: updater.getState(),
      seenUpdateVersion: this.#seenUpdateVersion,
      newsPosts: newsState.posts,
      unseenNewsIds: news.unseenIds(),
      announcements: gameUpdates.announcements(),
    });
    if (!summaryChanged(this.#summary, next)) return;
    this.#summary = next;
    this.#emitter.notify();
  }

  /**
   * Remembers that the player looked at the offered launcher version. Only the version on
   * offer is taken; a failed save puts the old marker back and rejects.
   */
  markUpdateSeen(version: string): Promise<void> {
    return this.#file.run(async (file) => {
      if (!isVersionText(version) || version !== this.#summary.updateVersion || version === this.#seenUpdateVersion) return;
      const existed = await file.has(SEEN_UPDATE_KEY);
      const previous = existed ? await file.get(SEEN_UPDATE_KEY) : undefined;
      const restore = async () => {
        try {
          if (existed) await file.set(SEEN_UPDATE_KEY, previous);
          else await file.delete(SEEN_UPDATE_KEY);
        } catch {
          // The first failure is the one worth reporting.
        }
      };
      try {
        await file.set(SEEN_UPDATE_KEY, version);
      } catch (error) {
        await restore();
        throw error;
      }
      if (this.#summary.updateVersion !== version) {
        // A different version arrived while the marker was being written.
        await restore();
        return;
      }
      try {
        await file.save();
      } catch (error) {
        await restore();
        throw error;
      }
      this.#seenUpdateVersion = version;
      this.recompute();
    });
  }
}
