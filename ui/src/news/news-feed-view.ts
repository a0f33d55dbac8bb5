// Markup of the news feed on the home page: a box while there are no posts, otherwise the
// newest post as a featured card and the next two as smaller cards that are links themselves.
// Every part carries a `data-key`, so the home page patches the feed in place (core/patch.ts).

import { html, type Markup } from '../core/escape';
import { newsDateLocale, t } from '../i18n/i18n';
import { pictureSource, srcsetFor } from '../context/image-copies';
import type { NewsPost } from './news-post';
import type { NewsState } from './news-service';

/** The picture every post starts with, and returns to when its own picture fails. */
export const FALLBACK_PICTURE = '/images/seasons/season-3.png';

/** The widest a news picture is drawn: half the home page's main column. */
const PICTURE_SIZES = '560px';

/** Shows a post's own picture in place of the season art (whose smaller copies would win over it). */
export function showOwnPicture(image: HTMLImageElement, address: string): void {
  image.removeAttribute('srcset');
  image.removeAttribute('sizes');
  image.src = address;
}

/** Returns a picture to the season art. */
export function showFallbackPicture(image: HTMLImageElement): void {
  image.src = FALLBACK_PICTURE;
  image.srcset = srcsetFor(FALLBACK_PICTURE);
  image.sizes = PICTURE_SIZES;
}

const LOCK = html`<svg class="news-lock" viewBox="0 0 48 48" aria-hidden="true" focusable="false" fill="none" stroke="currentColor" stroke-width="2.4" stroke-linecap="round" stroke-linejoin="round"><rect x="11" y="21" width="26" height="19" rx="3"/><path d="M16 21v-6a8 8 0 0 1 16 0v6"/><path d="M24 29v4"/></svg>`;

/** Day, short month and year in the interface's locale. */
export function formatNewsDate(publishedAt: string): string {
  const date = new Date(publishedAt);
  if (Number.isNaN(date.getTime())) return '';
  return new Intl.DateTimeFormat(newsDateLocale(), { day: 'numeric', month: 'short', year: 'numeric' }).format(date);
}

function picture(post: NewsPost): Markup {
  if (post.membersOnly) return html`<div class="news-picture news-picture-locked">${LOCK}</div>`;
  return html`<img class="news-picture" ${pictureSource(FALLBACK_PICTURE, PICTURE_SIZES)} alt="" ${post.image ? html`data-news-image="${post.id}"` : ''}>`;
}

function date(post: NewsPost): Markup {
  return html`<time class="news-date" datetime="${post.publishedAt}">${formatNewsDate(post.publishedAt)}</time>`;
}

/** Attributes every outside link carries: a new tab in a browser, the URL opener in the launcher. */
function linkAttributes(post: NewsPost): Markup {
  return html`href="${post.url}" target="_blank" rel="noopener noreferrer" data-external-link data-news-id="${post.id}"`;
}

function featuredCard(post: NewsPost): Markup {
  return html`<article class="news-featured${post.membersOnly ? ' is-members-only' : ''}" data-key="featured:${post.id}">
    <div class="news-featured-media">${picture(post)}</div>
    <div class="news-featured-text">
      <p class="news-meta"><span class="news-label">${post.membersOnly ? t('Members only') : t('Latest publication')}</span>${date(post)}</p>
      <h3 class="news-title">${post.title}</h3>
      <p class="news-excerpt">${post.membersOnly ? t('Open this members-only publication on Patreon.') : post.excerpt}</p>
      <a class="news-read-link" ${linkAttributes(post)}>${t('Read on Patreon')} <span aria-hidden="true">›</span></a>
    </div>
  </article>`;
}

function smallCard(post: NewsPost): Markup {
  return html`<a class="news-card${post.membersOnly ? ' is-members-only' : ''}" data-key="card:${post.id}" ${linkAttributes(post)}>
    <div class="news-card-media">${picture(post)}</div>
    <div class="news-card-text">
      <p class="news-meta">${date(post)}${post.membersOnly ? html`<span class="news-label">${t('Members only')}</span>` : ''}</p>
      <h3 class="news-title">${post.title}</h3>
      ${post.membersOnly ? '' : html`<p class="news-excerpt">${post.excerpt}</p>`}
      <span class="news-more">${t('Read more')} <span aria-hidden="true">›</span></span>
    </div>
  </a>`;
}

export function renderNewsFeed(state: Readonly<NewsState>): Markup {
  const [first, ...rest] = state.posts;
  if (!first) {
    const unavailable = state.status === 'unavailable';
    const heading = state.status === 'loading' ? t('Loading news...') : unavailable ? t('News could not be loaded.') : t('No news yet');
    return html`<div class="news-empty${unavailable ? ' is-unavailable' : ''}" data-key="empty">
      <h3>${heading}</h3>
      <p>${unavailable ? t('Check your connection and try again.') : t('Announcements, previews and new releases from Varkhold will appear here.')}</p>
      ${unavailable ? html`<button type="button" class="secondary-button news-retry" data-news-retry>${t('Try again')}</button>` : ''}
    </div>`;
  }
  return html`${state.stale ? html`<p class="news-stale-note" role="note" data-key="stale">${t('Showing previously loaded news while the connection is unavailable.')}</p>` : ''}
    ${featuredCard(first)}
    ${rest.length > 0 ? html`<div class="news-cards" data-key="cards" data-patch-list>${rest.map(smallCard)}</div>` : ''}`;
}
