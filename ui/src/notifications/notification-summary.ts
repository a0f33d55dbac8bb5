// The one summary the bell, the panel and the chime read: replies to reports, unseen news,
// a newer launcher version and game-update announcements, with the badge count.

import type { NewsPost } from '../news/news-post';
import { isVersionText, type LauncherUpdateState } from '../updater/launcher-updater';

export type AnnouncementLanguage = 'en' | 'es' | 'de';

/** A game-update announcement as the panel lists it. */
export interface AnnouncementItem {
  id: string;
  season: number;
  title: Readonly<Record<AnnouncementLanguage, string>>;
  unread: boolean;
}

export interface NotificationSummary {
  /** The signed-in user with a confirmed address, whose replies count. */
  confirmedUserId: string | null;
  ticketUnreadCount: number;
  updateVersion: string | null;
  updateUnread: boolean;
  newsUnreadCount: number;
  unreadNewsIds: readonly string[];
  latestNewsId: string | null;
  latestNewsTitle: string | null;
  gameUpdates: readonly AnnouncementItem[];
  unreadGameUpdateIds: readonly string[];
  badgeCount: number;
}

export interface SummaryInputs {
  confirmedUserId: string | null;
  ticketUnreadCount: unknown;
  updater: Readonly<LauncherUpdateState>;
  /** The last launcher version the player looked at; undefined while it is still being read. */
  seenUpdateVersion: string | null | undefined;
  newsPosts: readonly NewsPost[];
  unseenNewsIds: readonly string[];
  announcements: readonly AnnouncementItem[];
}

/** Phases in which an offered launcher version is worth telling the player about. */
const OFFERING_PHASES = new Set(['checking', 'available', 'downloading', 'ready', 'installing', 'error']);

/** The version the updater offers, unless it is a development build or the running version. */
export function offeredUpdateVersion(updater: Readonly<LauncherUpdateState>): string | null {
  if (updater.development !== false || !OFFERING_PHASES.has(updater.phase)) return null;
  const version = updater.availableVersion;
  return isVersionText(version) && version !== updater.currentVersion ? version : null;
}

export function summarise(inputs: SummaryInputs): NotificationSummary {
  const count = inputs.ticketUnreadCount;
  const ticketUnreadCount =
    inputs.confirmedUserId !== null && typeof count === 'number' && Number.isSafeInteger(count) && count > 0 ? count : 0;

  const updateVersion = offeredUpdateVersion(inputs.updater);
  const updateUnread = inputs.seenUpdateVersion !== undefined && updateVersion !== null && updateVersion !== inputs.seenUpdateVersion;

  const unseen = new Set(inputs.unseenNewsIds);
  const unreadNews = inputs.newsPosts.slice(0, 3).filter((post) => unseen.has(post.id));
  const unreadGameUpdateIds = inputs.announcements.filter((item) => item.unread).map((item) => item.id);

  return {
    confirmedUserId: inputs.confirmedUserId,
    ticketUnreadCount,
    updateVersion,
    updateUnread,
    newsUnreadCount: unreadNews.length,
    unreadNewsIds: unreadNews.map((post) => post.id),
    latestNewsId: unreadNews[0]?.id ?? null,
    latestNewsTitle: unreadNews[0]?.title ?? null,
    gameUpdates: inputs.announcements,
    unreadGameUpdateIds,
    badgeCount: ticketUnreadCount + (updateUnread ? 1 : 0) + unreadNews.length + unreadGameUpdateIds.length,
  };
}

export const EMPTY_SUMMARY: NotificationSummary = {
  confirmedUserId: null,
  ticketUnreadCount: 0,
  updateVersion: null,
  updateUnread: false,
  newsUnreadCount: 0,
  unreadNewsIds: [],
  latestNewsId: null,
  latestNewsTitle: null,
  gameUpdates: [],
  unreadGameUpdateIds: [],
  badgeCount: 0,
};

const sameList = (a: readonly string[], b: readonly string[]) => a.length === b.length && a.every((value, index) => value === b[index]);

const sameTitle = (a: AnnouncementItem['title'], b: AnnouncementItem['title']) => a.en === b.en && a.es === b.es && a.de === b.de;

/** Whether anything the bell, the panel or the chime shows differs between two summaries. */
export function summaryChanged(a: NotificationSummary, b: NotificationSummary): boolean {
  return (
    a.confirmedUserId !== b.confirmedUserId ||
    a.ticketUnreadCount !== b.ticketUnreadCount ||
    a.updateVersion !== b.updateVersion ||
    a.updateUnread !== b.updateUnread ||
    a.newsUnreadCount !== b.newsUnreadCount ||
    a.badgeCount !== b.badgeCount ||
    !sameList(a.unreadNewsIds, b.unreadNewsIds) ||
    a.latestNewsId !== b.latestNewsId ||
    a.latestNewsTitle !== b.latestNewsTitle ||
    !sameList(a.unreadGameUpdateIds, b.unreadGameUpdateIds) ||
    a.gameUpdates.length !== b.gameUpdates.length ||
    a.gameUpdates.some(
      (item, index) => item.id !== b.gameUpdates[index]?.id || item.season !== b.gameUpdates[index]?.season || !sameTitle(item.title, b.gameUpdates[index]!.title),
    )
  );
}
