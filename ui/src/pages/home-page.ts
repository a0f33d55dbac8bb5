// The home page. The hero leads to the library; the news feed and community links arrive
// with the home-page work (the heading "Latest news" is already the notification centre's target).

import { html, type Markup } from '../core/escape';
import { Hooks } from '../core/hooks';
import { t } from '../i18n/i18n';

export function renderHomePage(): Markup {
  return html`<section class="page home-page" aria-labelledby="home-title">
    <div class="home-layout">
      <div class="home-main">
        <article class="hero-card">
          <img class="hero-art" src="/images/seasons/season-3.png" alt="">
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
          <div class="news-feed" aria-live="polite">
            <div class="news-empty"><h3>${t('Loading news...')}</h3><p>${t('Announcements, previews and new releases from Varkhold will appear here.')}</p></div>
          </div>
          <p class="status-line" id="home-link-status" role="status"></p>
        </section>
      </div>
      <aside class="community-column" aria-labelledby="community-heading">
        <h2 class="community-title" id="community-heading">${t('Community')}</h2>
      </aside>
    </div>
  </section>`;
}

export interface HomeBindOptions {
  goToLibrary(): void;
}

export function bindHomePage(root: HTMLElement, options: HomeBindOptions): () => void {
  const hooks = new Hooks();
  const button = root.querySelector<HTMLButtonElement>('[data-go-library]');
  if (button) hooks.listen(button, 'click', () => options.goToLibrary());
  return () => hooks.dispose();
}

/** Brings the "Latest news" heading into view and focus (the notification centre's target). */
export function focusLatestNews(): void {
  const heading = document.getElementById('latest-news-heading');
  if (!heading) return;
  heading.scrollIntoView({ block: 'start', behavior: 'auto' });
  heading.focus({ preventScroll: true });
}
