// @ts-check
// launcher-news: the three newest published posts, and a post's picture
// through the same address with the query "image=<post id>".
import fs from 'node:fs';
import path from 'node:path';
import { sendJson } from '../../http.js';
import { statePaths } from '../../config.js';
import { fail, requireMethod, chars } from './common.js';

const MAX_POSTS = 3;
const MAX_BYTES = 16384;
const MAX_IMAGE_BYTES = 5_000_000;
const ID = /^[A-Za-z0-9_-]{1,128}$/;
const IMAGE_TYPES = { '.png': 'image/png', '.jpg': 'image/jpeg', '.jpeg': 'image/jpeg', '.webp': 'image/webp', '.gif': 'image/gif' };

/** The launcher accepts only post addresses of this form. @param {unknown} url */
function isPostUrl(url) {
  if (typeof url !== 'string' || url.length > 2048) return false;
  return /^https:\/\/(www\.)?patreon\.com\/posts\/[^/?#]+\/?$/.test(url);
}

/**
 * A post from the feed file, or a reason why it is not published.
 * @param {any} p @param {number} now
 * @returns {{post: object} | {reason: string}}
 */
export function checkPost(p, now) {
  if (typeof p !== 'object' || p === null) return { reason: 'not an object' };
  if (typeof p.id !== 'string' || !ID.test(p.id)) return { reason: 'bad id' };
  if (typeof p.title !== 'string' || !p.title.trim() || chars(p.title) > 240) return { reason: 'bad title' };
  if (typeof p.excerpt !== 'string' || chars(p.excerpt) > 600) return { reason: 'bad excerpt' };
  if (typeof p.publishedAt !== 'string' || p.publishedAt.length > 64 || Number.isNaN(Date.parse(p.publishedAt))) return { reason: 'bad date' };
  if (!isPostUrl(p.url)) return { reason: 'bad url' };
  if (typeof p.image !== 'boolean' || typeof p.membersOnly !== 'boolean') return { reason: 'bad flags' };
  if (p.membersOnly && (p.image || p.excerpt !== '')) return { reason: 'members-only posts have no image or excerpt' };
  if (Date.parse(p.publishedAt) > now) return { reason: 'scheduled' };
  return { post: { id: p.id, title: p.title, excerpt: p.excerpt, publishedAt: p.publishedAt, url: p.url, image: p.image, membersOnly: p.membersOnly } };
}

/** @param {import('../context.js').Context} ctx */
function publishedPosts(ctx) {
  const now = ctx.config.now();
  const feed = ctx.news();
  const seen = new Set();
  /** @type {any[]} */
  const posts = [];
  for (const p of /** @type {any[]} */ (Array.isArray(feed?.posts) ? feed.posts : [])) {
    const checked = checkPost(p, now);
    if ('reason' in checked) {
      if (checked.reason !== 'scheduled') ctx.log(`news: post ${JSON.stringify(p?.id)} left out: ${checked.reason}`);
      continue;
    }
    const post = /** @type {any} */ (checked.post);
    if (seen.has(post.id)) continue;
    seen.add(post.id);
    posts.push(post);
  }
  posts.sort((a, b) => Date.parse(b.publishedAt) - Date.parse(a.publishedAt) || (a.id < b.id ? -1 : a.id > b.id ? 1 : 0));
  return posts;
}

/** @param {import('../context.js').Context} ctx @param {import('node:http').IncomingMessage} req @param {import('node:http').ServerResponse} res @param {URL} url */
export async function launcherNews(ctx, req, res, url) {
  requireMethod(req, 'GET');
  const posts = publishedPosts(ctx);
  const image = url.searchParams.get('image');
  if (image !== null) {
    if (!ID.test(image)) throw fail(400, 'INVALID_REQUEST');
    const post = posts.find((p) => p.id === image);
    if (!post || !post.image) throw fail(404, 'NOT_FOUND');
    const dir = path.join(statePaths(ctx.config).content, 'news');
    const ext = Object.keys(IMAGE_TYPES).find((e) => fs.existsSync(path.join(dir, image + e)));
    if (!ext) throw fail(404, 'NOT_FOUND');
    const data = fs.readFileSync(path.join(dir, image + ext));
    if (data.length > MAX_IMAGE_BYTES) throw fail(404, 'NOT_FOUND');
    res.writeHead(200, {
      'Content-Type': IMAGE_TYPES[/** @type {keyof typeof IMAGE_TYPES} */ (ext)],
      'Content-Length': String(data.length),
      'Cache-Control': 'no-store',
    });
    res.end(data);
    return;
  }
  let shown = posts.slice(0, MAX_POSTS);
  while (shown.length > 0 && Buffer.byteLength(JSON.stringify({ posts: shown })) > MAX_BYTES) shown = shown.slice(0, -1);
  sendJson(res, 200, { posts: shown });
}
