// The home page: the hero that leads to the library, the news feed from Patreon and the
// community links. Outside links never open inside the window: the URL opener takes them.

import { html, type Markup } from '../core/escape';
import { Hooks } from '../core/hooks';
import { opener } from '../host/bridge';
import { t } from '../i18n/i18n';
import { communityLinks, type CommunityLink } from '../news/community-links';
import { patchChildren } from '../core/patch';
import { FALLBACK_PICTURE, renderNewsFeed, showFallbackPicture, showOwnPicture } from '../news/news-feed-view';
import { news as defaultNews, type NewsService } from '../news/news-service';
import { pictureSource } from '../context/image-copies';

function communityLink(link: CommunityLink): Markup {
  const name = t(link.name);
  return html`<a class="community-link" href="${link.url}" target="_blank" rel="noopener noreferrer" data-external-link data-community="${link.id}" title="${name}" aria-label="${t('Open {platform}', { platform: name })}">
    <img ${pictureSource(link.icon, '24px')} width="24" height="24" alt="">
  </a>`;
}

export function renderHomePage(newsService: NewsService = defaultNews): Markup {
  return html`<section class="page home-page" aria-labelledby="home-title">
    <div class="home-layout">
      <div class="home-main">
        <article class="hero-card">
          <img class="hero-art" ${pictureSource('/images/seasons/season-3.png', '480px')} alt="">
          <div class="hero-text">
            <p class="eyebrow">VARKHOLD</p>
            <h1 class="hero-title" id="home-title">${t('Your adventure continues')}</h1>
            <p class="hero-description">${t('Return to your seasons and continue the story.')}</p>
            <button type="button" class="primary-button hero-button" data-go-library>${t('Go to my library')}</button>
          </div>
        </article>
        <section class="news-section" aria-labelledby="latest-news-heading">
          <div class="news-heading-row">
            <h2 class="section-title" id="latest-news-heading" tabindex="-1">${t('Latest news')}</h2>
            <span class="news-source"><img src="/images/platforms/patreon.svg" width="16" height="16" alt="">${t('From Patreon')}</span>
          </div>
          <div class="news-feed" aria-live="polite" aria-busy="${newsService.getState().status === 'loading' && newsService.getState().posts.length === 0 ? 'true' : 'false'}">${renderNewsFeed(newsService.getState())}</div>
          <p class="status-line" id="home-link-status" role="status"></p>
        </section>
      </div>
      <aside class="community-column" aria-labelledby="community-heading">
        <h2 class="community-title" id="community-heading">${t('Community')}</h2>
        ${communityLinks().map(communityLink)}
      </aside>
    </div>
  </section>`;
}

export interface HomeBindOptions {
  goToLibrary(): void;
  news?: NewsService;
  openUrl?: (url: string) => Promise<void>;
}

export function bindHomePage(root: HTMLElement, options: HomeBindOptions): () => void {
  const hooks = new Hooks();
  const newsService = options.news ?? defaultNews;
  const openUrl = options.openUrl ?? opener.openUrl;
  const button = root.querySelector<HTMLButtonElement>('[data-go-library]');
  if (button) hooks.listen(button, 'click', () => options.goToLibrary());
  const feed = root.querySelector<HTMLElement>('.news-feed');
  const status = root.querySelector<HTMLElement>('#home-link-status');

  // Pictures are fetched once per visit (a failed one is asked again by the next card that
  // shows it); an object address lives while its picture is in the feed.
  const pictures = new Map<string, Promise<Blob | null>>();
  const leaving = new AbortController();
  hooks.add(() => leaving.abort());
  const addresses = new Map<HTMLImageElement, string>();
  const releaseAddresses = (all: boolean) => {
    for (const [image, address] of addresses) {
      if (!all && image.isConnected) continue;
      URL.revokeObjectURL(address);
      addresses.delete(image);
    }
  };
  hooks.add(() => releaseAddresses(true));

  const showPicture = (image: HTMLImageElement) => {
    const id = image.dataset.newsImage ?? '';
    let picture = pictures.get(id);
    if (!picture) {
      picture = newsService.fetchImage(id, leaving.signal);
      pictures.set(id, picture);
      void picture.then((blob) => {
        if (!blob && pictures.get(id) === picture) pictures.delete(id);
      });
    }
    void picture.then((blob) => {
      if (!blob || hooks.disposed || !image.isConnected || addresses.has(image)) return;
      const address = URL.createObjectURL(blob);
      addresses.set(image, address);
      showOwnPicture(image, address);
    });
  };

  // Patched in place: a fetch or a "seen" that changes nothing leaves the feed untouched (the
  // focus on a post link stays, the live region says nothing), and only new posts are added.
  const renderFeed = () => {
    if (!feed) return;
    const state = newsService.getState();
    feed.setAttribute('aria-busy', state.status === 'loading' && state.posts.length === 0 ? 'true' : 'false');
    patchChildren(feed, renderNewsFeed(state).value);
    releaseAddresses(false);
    // New cards fetch their pictures; one whose picture failed earlier tries again.
    for (const image of feed.querySelectorAll<HTMLImageElement>('img[data-news-image]')) {
      if (!addresses.has(image)) showPicture(image);
    }
  };
  if (feed) {
    // A picture that cannot be shown gives way to the season art again.
    hooks.listen(
      feed,
      'error',
      (event) => {
        const image = event.target as HTMLImageElement | null;
        if (image instanceof HTMLImageElement && image.matches('.news-picture') && !image.src.endsWith(FALLBACK_PICTURE)) {
          showFallbackPicture(image);
        }
      },
      { capture: true },
    );
    hooks.listen(feed, 'click', (event) => {
      if ((event.target as Element | null)?.closest('[data-news-retry]')) void newsService.fetch({ force: true });
    });
    renderFeed();
    hooks.add(newsService.subscribe(renderFeed));
  }

  const openLink = (event: Event) => {
    const mouse = event as MouseEvent;
    if (event.type === 'auxclick' && mouse.button !== 1) return;
    const link = (event.target as Element | null)?.closest<HTMLAnchorElement>('a[data-external-link]');
    if (!link || !root.contains(link)) return;
    // Never inside the window: the launcher hands the address to the system browser.
    event.preventDefault();
    const newsId = link.dataset.newsId;
    if (newsId !== undefined && !newsService.isCurrent(newsId)) return;
    if (status) {
      status.textContent = '';
      status.classList.remove('is-error');
    }
    openUrl(link.getAttribute('href') ?? link.href).then(
      () => {
        if (newsId !== undefined) {
          void newsService.markSeen(newsId).catch((error) => console.warn('Could not remember the post as seen:', error));
        }
      },
      (error: unknown) => {
        console.warn('Could not open a link:', error);
        if (hooks.disposed || !status) return;
        status.textContent = t('Could not open this link. Please try again.');
        status.classList.add('is-error');
      },
    );
  };
  hooks.listen(root, 'click', openLink);
  hooks.listen(root, 'auxclick', openLink);

  return () => hooks.dispose();
}

/** Brings the "Latest news" heading into view and focus (the notification centre's target). */
export function focusLatestNews(): void {
  const heading = document.getElementById('latest-news-heading');
  if (!heading) return;
  heading.scrollIntoView({ block: 'start', behavior: 'auto' });
  heading.focus({ preventScroll: true });
}
