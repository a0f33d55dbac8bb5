import { avatarPortrait } from '../account/avatar-portrait';
import { html, type Markup } from '../core/escape';
import { t } from '../i18n/i18n';
import { renderNotificationCentre } from '../notifications/notification-centre';
import { renderUpdateNotice } from '../updater/update-views';
import { PAGES, type PageId } from '../context/shell-state';
import { displayUsername, type UserRecord } from '../context/user';
import { pictureSource } from '../context/image-copies';

export interface ShellViewModel {
  page: PageId;
  user: UserRecord | null;
  version: string;
  content: Markup;
}

export function renderShell(model: ShellViewModel): Markup {
  const name = model.user ? (displayUsername(model.user) ?? t('Varkhold player')) : t('Guest');
  return html`<div class="launcher-shell">
    <aside class="sidebar">
      <div class="brand">
        <img class="brand-logo" ${pictureSource('/images/android-icon_foreground.png', '82px')} width="82" height="82" alt="${t('Varkhold logo')}">
        <p class="brand-name">VARKHOLD</p>
        <p class="brand-caption">${t('OFFICIAL LAUNCHER')}</p>
      </div>
      <div class="sidebar-divider" role="presentation"></div>
      <nav class="main-nav" aria-label="${t('Main navigation')}">
        ${PAGES.map(
          (page) => html`<button type="button" class="nav-button${page.id === model.page ? ' is-active' : ''}" data-nav="${page.id}" ${page.id === model.page ? html`aria-current="page"` : ''}>
            <span class="nav-icon" aria-hidden="true">${page.icon}</span><span class="nav-label">${t(page.label)}</span>
          </button>`,
        )}
      </nav>
      <div class="sidebar-footer">
        <div class="account-preview">
          ${avatarPortrait(model.user, 'account-preview-avatar')}
          <div class="account-preview-text">
            <p class="account-preview-user" title="${name}">${name}</p>
            <p class="account-preview-status">${model.user ? t('Signed in') : t('Not signed in')}</p>
          </div>
        </div>
        <p class="version-line" id="launcher-version-line">${t('Launcher {version}', { version: model.version })}</p>
      </div>
    </aside>
    <div class="main-area">
      <header class="top-bar">
        <span class="top-bar-title">VARKHOLD</span>
        ${renderNotificationCentre()}
      </header>
      ${renderUpdateNotice()}
      <main class="page-content" id="page-content">${model.content}</main>
      <footer class="launcher-footer">Varkhold · ${t('Official launcher concept')}</footer>
    </div>
  </div>`;
}
