// The library page: one card per season with Play Online and, outside online-only mode,
// the main button and status box. The card actions arrive with the library work; the shell
// already binds Play Online and refreshes the cards on every store change.

import { html, type Markup } from '../core/escape';
import { Hooks } from '../core/hooks';
import { bindChangeHistory } from '../game-updates/change-history';
import { msg, t } from '../i18n/i18n';
import { seasonStores, type OfflinePhase } from '../library/season-store';
import { SEASON_INFO, type SeasonNumber } from '../library/seasons';
import { isOnlineOnly } from '../shell/platform';
import { pageHeading } from './page-heading';

const PHASE_TEXT: Record<OfflinePhase, string> = {
  idle: msg('Checking installation...'),
  checking: msg('Checking installation...'),
  authorizing: msg('Requesting download authorization...'),
  downloading: msg('Downloading...'),
  cancelling: msg('Cancelling download...'),
  cancelled: msg('Download cancelled.'),
  verifying: msg('Verifying download...'),
  installing: msg('Installing...'),
  launching: msg('Launching...'),
  error: msg('Download and installation failed: {error}'),
};

export function renderLibraryPage(): Markup {
  const onlineOnly = isOnlineOnly();
  return html`<section class="page library-page" aria-labelledby="library-title">
    ${pageHeading({
      id: 'library-title',
      eyebrow: 'VARKHOLD',
      title: t('My Library'),
      action: html`<button type="button" class="secondary-button" id="change-history-button" aria-haspopup="dialog" aria-expanded="false">${t('Change history')}</button>`,
    })}
    <div class="library-grid">
      ${SEASON_INFO.map(
        (info) => html`<article class="library-card" data-season="${info.season}" aria-labelledby="season-title-${info.season}">
          <div class="library-cover"><img src="${info.cover}" alt="" loading="lazy"></div>
          <p class="library-eyebrow">VARKHOLD</p>
          <h2 class="library-title" id="season-title-${info.season}">${t(info.title)}</h2>
          <p class="library-subtitle">${t(info.subtitle)}</p>
          <div class="library-actions">
            <button type="button" class="library-button" data-play-online="${info.season}">${t('Play Online')}</button>
            ${onlineOnly ? '' : html`<button type="button" class="library-button" data-season-action="${info.season}" disabled>${t('Download')}</button>`}
          </div>
          ${onlineOnly
            ? ''
            : html`<div class="status-box" data-status-box="${info.season}">
                <p class="status-box-text" role="status" aria-live="polite"></p>
              </div>`}
        </article>`,
      )}
    </div>
  </section>`;
}

export function bindLibraryPage(root: HTMLElement): () => void {
  const hooks = new Hooks();
  hooks.add(bindChangeHistory(root));
  return () => hooks.dispose();
}

/** Refreshes each card's status from its store (part of the chrome refresh). */
export function refreshLibraryCards(root: ParentNode): void {
  for (const info of SEASON_INFO) {
    const box = root.querySelector<HTMLElement>(`[data-status-box="${info.season}"]`);
    const text = box?.querySelector('.status-box-text');
    if (!box || !text) continue;
    const state = seasonStores[info.season as SeasonNumber].getState();
    text.textContent = t(PHASE_TEXT[state.phase], { error: state.error ?? '' });
    box.toggleAttribute('aria-busy', state.phase !== 'idle' && state.phase !== 'error' && state.phase !== 'cancelled');
  }
}
