// The contact block of the help page and the links that leave the launcher: inside the
// launcher they open with the desktop's URL opener instead of navigating the page.

import { config } from '../config';
import { html, type Markup } from '../core/escape';
import type { Hooks } from '../core/hooks';
import { opener } from '../host/bridge';
import { msg, t } from '../i18n/i18n';
import { pictureSource } from '../context/image-copies';

const LINK_FAILED = msg('Could not open this link. Please try again.');

/** The deployment's contact address and website. */
export function contactValues(): { contactEmail: string; websiteUrl: string } {
  return { contactEmail: config.contactEmail, websiteUrl: config.websiteUrl };
}

export function mailLink(address: string): string {
  return `mailto:${address}`;
}

export function renderContactPanel(): Markup {
  const { contactEmail, websiteUrl } = contactValues();
  return html`<section class="panel contact-panel" aria-labelledby="contact-title">
    <img class="contact-logo" ${pictureSource('/images/android-icon_foreground.png', '72px')} width="72" height="72" alt="">
    <div class="contact-text">
      <h2 class="card-title" id="contact-title">${t('Talk to Varkhold')}</h2>
      <p class="card-help">${t('Questions about your adventure? You can also write to us directly.')}</p>
      <p class="contact-links">
        ${contactEmail ? html`<a class="contact-link" href="${mailLink(contactEmail)}" data-external-link>${contactEmail}</a>` : ''}
        ${websiteUrl
          ? html`<a class="contact-link" href="${websiteUrl}" target="_blank" rel="noopener noreferrer" data-external-link>
              <img ${pictureSource('/images/android-icon_foreground.png', '18px')} width="18" height="18" alt="">${t('Official website')}</a>`
          : ''}
      </p>
      <p class="status-line link-status" role="status"></p>
    </div>
  </section>`;
}

/** "Contact us by email" beside the sign-in prompts. */
export function renderEmailButton(): Markup {
  const { contactEmail } = contactValues();
  if (!contactEmail) return html``;
  return html`<a class="secondary-button contact-email-button" href="${mailLink(contactEmail)}" data-external-link>${t('Contact us by email')}</a>`;
}

/**
 * Hands clicks (and middle clicks) on outside links to the URL opener. A failure is shown
 * in the nearest link status line of the page.
 */
export function bindExternalLinks(root: HTMLElement, hooks: Hooks): void {
  const open = (event: Event) => {
    const link = (event.target as Element | null)?.closest<HTMLAnchorElement>('a[data-external-link]');
    if (!link || !root.contains(link)) return;
    if (event.type === 'auxclick' && (event as MouseEvent).button !== 1) return;
    event.preventDefault();
    const status = link.closest('.panel')?.querySelector('.link-status') ?? root.querySelector('.help-page .link-status');
    if (status) {
      status.textContent = '';
      status.classList.remove('is-error');
    }
    opener.openUrl(link.href).catch(() => {
      if (!status) return;
      status.textContent = t(LINK_FAILED);
      status.classList.add('is-error');
    });
  };
  hooks.listen(root, 'click', open);
  hooks.listen(root, 'auxclick', open);
}
