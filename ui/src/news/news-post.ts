// What a news post must look like before the page shows it. The backend publishes a small,
// pre-filtered list; an answer with anything wrong in it is refused as a whole, so one bad
// post can never push a half-checked list onto the home page or into the cache.

export interface NewsPost {
  id: string;
  title: string;
  excerpt: string;
  publishedAt: string;
  url: string;
  image: boolean;
  membersOnly: boolean;
}

/** The feed shows at most this many posts. */
export const MAX_NEWS_POSTS = 3;
/** Clocks disagree a little: a post may be dated this far ahead of ours. */
export const FUTURE_TOLERANCE_MS = 60_000;

const MAX_TITLE = 240;
const MAX_EXCERPT = 600;
const MAX_DATE = 64;
const MAX_URL = 2048;
const NEWS_ID = /^[A-Za-z0-9_-]{1,128}$/;

export function isNewsId(value: unknown): value is string {
  return typeof value === 'string' && NEWS_ID.test(value);
}

/** Length in characters (code points), as the backend counts them. */
function characters(text: string): number {
  let count = 0;
  for (const _ of text) count += 1;
  return count;
}

/** Milliseconds since the epoch of a date text, or null when it is not a usable date. */
export function newsTime(value: unknown): number | null {
  if (typeof value !== 'string' || value.length > MAX_DATE) return null;
  const time = Date.parse(value);
  return Number.isNaN(time) ? null : time;
}

/**
 * A post address on Patreon's web host (with or without "www."): https, no user name, password
 * or port, the path "/posts/<one segment>" with an optional trailing slash, no query or fragment.
 */
export function isPatreonPostUrl(value: unknown, patreonHost: string): value is string {
  if (typeof value !== 'string' || value.length > MAX_URL) return false;
  // The parser forgives things the address text must not have: an empty "?" or "#", the
  // default port, credentials it would keep. Those are refused on the text itself.
  if (!/^https:\/\//i.test(value) || /[?#\s\\]/.test(value)) return false;
  let url: URL;
  try {
    url = new URL(value);
  } catch {
    return false;
  }
  if (url.protocol !== 'https:' || url.username || url.password || url.port || url.search || url.hash) return false;
  const authority = value.slice('https://'.length).split('/')[0] ?? '';
  if (authority.includes(':') || authority.includes('@')) return false;
  const host = patreonHost.toLowerCase();
  if (url.hostname !== host && url.hostname !== `www.${host}`) return false;
  return /^\/posts\/[^/]+\/?$/.test(url.pathname);
}

/** One post, checked against every rule; null when anything is wrong. */
export function validateNewsPost(value: unknown, now: number, patreonHost: string): NewsPost | null {
  if (typeof value !== 'object' || value === null || Array.isArray(value)) return null;
  const post = value as Record<string, unknown>;
  const { id, title, excerpt, publishedAt, url, image, membersOnly } = post;
  if (!isNewsId(id)) return null;
  if (typeof title !== 'string' || title.trim() === '' || characters(title) > MAX_TITLE) return null;
  if (typeof excerpt !== 'string' || characters(excerpt) > MAX_EXCERPT) return null;
  const time = newsTime(publishedAt);
  if (time === null || time > now + FUTURE_TOLERANCE_MS) return null;
  if (!isPatreonPostUrl(url, patreonHost)) return null;
  if (typeof image !== 'boolean' || typeof membersOnly !== 'boolean') return null;
  if (membersOnly && (image || excerpt !== '')) return null;
  return { id, title, excerpt, publishedAt: publishedAt as string, url, image, membersOnly };
}

/**
 * A list of posts: at most three, unique ids, every post valid. Sorted newest first, ties by id.
 * Null when the list as a whole cannot be used.
 */
export function validateNewsPosts(value: unknown, now: number, patreonHost: string): NewsPost[] | null {
  if (!Array.isArray(value) || value.length > MAX_NEWS_POSTS) return null;
  const posts: NewsPost[] = [];
  const ids = new Set<string>();
  for (const entry of value) {
    const post = validateNewsPost(entry, now, patreonHost);
    if (!post || ids.has(post.id)) return null;
    ids.add(post.id);
    posts.push(post);
  }
  return posts.sort(newestFirst);
}

function newestFirst(a: NewsPost, b: NewsPost): number {
  const byTime = Date.parse(b.publishedAt) - Date.parse(a.publishedAt);
  if (byTime !== 0) return byTime;
  return a.id < b.id ? -1 : a.id > b.id ? 1 : 0;
}
