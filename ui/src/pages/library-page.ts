// The library page: one card per season with Play Online and, outside online-only mode,
// the main button, the status box and the game-update panel. The shell binds Play Online
// and refreshes the cards on every store change.

import { html, type Markup } from '../core/escape';
import { Hooks } from '../core/hooks';
import { bindChangeHistory } from '../game-updates/change-history';
import { gameUpdates } from '../game-updates/game-update-store';
import { refreshGameUpdatePanel } from '../game-updates/update-panel';
import { t } from '../i18n/i18n';
import { mainButtonAction, refreshSeasonCard, renderSeasonCard } from './season-card';
import { seasonStores } from '../library/season-store';
import { isSeasonNumber, SEASON_INFO, type SeasonNumber } from '../library/seasons';
import { gameUpdateRunning, launcherUpdateBusy, onlineGameOpen, onlineGameStarting, seasonActionRunning } from '../interlocks/interlocks';
import { isOnlineOnly } from '../context/platform';
import { pageHeading } from './page-heading';

function updateSlot(season: SeasonNumber): Markup {
  return html`<div class="game-update-slot" data-game-update-slot="${season}" hidden></div>`;
}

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
      ${SEASON_INFO.map((info) => renderSeasonCard(info, { onlineOnly, updateSlot: updateSlot(info.season) }))}
    </div>
  </section>`;
}

/** Every card is held while one of these runs. */
function cardsInterlocked(): boolean {
  return launcherUpdateBusy() || gameUpdateRunning() || onlineGameOpen() || onlineGameStarting() || seasonActionRunning();
}

function onMainButton(season: SeasonNumber): void {
  if (launcherUpdateBusy() || gameUpdateRunning()) return;
  const action = mainButtonAction(seasonStores[season].getState(), gameUpdates.getState(season));
  if (action === 'apply-update') void gameUpdates.apply(season);
  else if (action === 'season-action') void seasonStores[season].runAction();
}

export function bindLibraryPage(root: HTMLElement): () => void {
  const hooks = new Hooks();
  hooks.add(bindChangeHistory(root));
  hooks.listen(root, 'click', (event) => {
    const target = event.target as Element | null;
    const main = target?.closest<HTMLButtonElement>('[data-season-action]');
    if (main && !main.disabled) {
      const season = Number(main.dataset.seasonAction);
      if (isSeasonNumber(season)) onMainButton(season);
      return;
    }
    const cancel = target?.closest<HTMLButtonElement>('[data-cancel-download]');
    if (cancel && !cancel.hidden) {
      const season = Number(cancel.dataset.cancelDownload);
      if (isSeasonNumber(season)) void seasonStores[season].cancelDownload();
      return;
    }
    const pause = target?.closest<HTMLButtonElement>('[data-pause-download]');
    if (pause && !pause.hidden) {
      const season = Number(pause.dataset.pauseDownload);
      if (isSeasonNumber(season)) void seasonStores[season].pauseDownload();
    }
  });
  return () => hooks.dispose();
}

/** Refreshes each card from its stores (part of the chrome refresh). */
export function refreshLibraryCards(root: ParentNode): void {
  const interlocked = cardsInterlocked();
  for (const info of SEASON_INFO) {
    const card = root.querySelector<HTMLElement>(`.library-card[data-season="${info.season}"]`);
    if (!card) continue;
    refreshSeasonCard(card, seasonStores[info.season].getState(), gameUpdates.getState(info.season), interlocked);
    refreshGameUpdatePanel(card.querySelector('[data-game-update-slot]'), gameUpdates.getState(info.season));
  }
}
