// The news cache `launcher-news.json`, key `state`: the posts of the last successful fetch (shown
// offline for a day), the ids the player has seen, and whether a first fetch set the baseline.

import { STORE_FILES } from '../settings/store-file';
import { isNewsId, validateNewsPosts, type NewsPost } from './news-post';

export const NEWS_FILE = STORE_FILES.news.name;
export const NEWS_STATE_KEY = 'state';
/** Seen ids kept; the newest survive. */
export const MAX_SEEN_IDS = 256;
/** Cached posts are shown for this long after the fetch they came from. */
export const CACHE_LIFETIME_MS = 86_400_000;
const FUTURE_TOLERANCE_MS = 60_000;

export interface StoredNewsState {
  baseline: boolean;
  seen: string[];
  savedAt: number | null;
  posts: NewsPost[];
}

export interface LoadedNewsCache {
  /** The seen ids, present only when a baseline was stored with a valid list. */
  seen: string[] | null;
  /** Posts young enough to show, with the time of the fetch they came from. */
  cached: { posts: NewsPost[]; savedAt: number } | null;
}

/** Reads what can be used of a stored `state` value; everything else counts as absent. */
export function readNewsCache(value: unknown, now: number, patreonHost: string): LoadedNewsCache {
  const result: LoadedNewsCache = { seen: null, cached: null };
  if (typeof value !== 'object' || value === null || Array.isArray(value)) return result;
  const state = value as Record<string, unknown>;
  if (state.baseline === true && Array.isArray(state.seen) && state.seen.length <= MAX_SEEN_IDS && state.seen.every(isNewsId)) {
    result.seen = [...(state.seen as string[])];
  }
  const savedAt = state.savedAt;
  if (typeof savedAt === 'number' && Number.isFinite(savedAt) && savedAt <= now + FUTURE_TOLERANCE_MS && now - savedAt < CACHE_LIFETIME_MS) {
    const posts = validateNewsPosts(state.posts, now, patreonHost);
    if (posts) result.cached = { posts, savedAt };
  }
  return result;
}

/** The seen ids in the order they were added, the newest `MAX_SEEN_IDS` kept. */
export function newestSeen(ids: Iterable<string>): string[] {
  const list = [...new Set(ids)];
  return list.slice(Math.max(0, list.length - MAX_SEEN_IDS));
}
