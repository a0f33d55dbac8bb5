/**
 * The game-update part of a season card.
 *
 * For the library page:
 * - `renderGameUpdateSlot(season)`: the empty container to place below the card's status box;
 *   `refreshGameUpdatePanel(slot, state)` fills it on every chrome refresh (it sets the bar's
 *   width, which markup cannot carry under the page's policy). `renderGameUpdatePanel(state)` is
 *   the pure markup inside it.
 * - `gameUpdateButtonLabel(state, installed)`: the main button's label while an update applies
 *   ("Update", "Updating...", "Retry update"), or null when the card's own label holds.
 * - `gameUpdateOffered(state, installed)`: a click applies the update (`gameUpdates.apply`).
 * - `gameUpdateDisablesButton(state, installed)`: this season's update is being applied, or its
 *   check runs while it is installed.
 * `installed` is the card's own knowledge of the installation (undefined until looked up).
 */

import { html, type Markup } from '../core/escape';
import { formatPercent } from '../core/progress';
import { formattingLocale, localiseMessage, t } from '../i18n/i18n';
import type { SeasonNumber } from '../library/seasons';
import type { GameUpdateState } from './game-update-store';

/** An update applies to the card: installed, not an online build, and offered or being applied. */
function updateApplies(state: GameUpdateState, installed: boolean | undefined): boolean {
  return installed === true && state.platform !== 'web' && (state.updateAvailable || state.phase === 'updating');
}

export function gameUpdateButtonLabel(state: GameUpdateState, installed: boolean | undefined): string | null {
  if (!updateApplies(state, installed)) return null;
  if (state.phase === 'updating') return t('Updating...');
  if (state.phase === 'error') return t('Retry update');
  return t('Update');
}

export function gameUpdateOffered(state: GameUpdateState, installed: boolean | undefined): boolean {
  return installed === true && state.platform !== 'web' && state.updateAvailable;
}

export function gameUpdateDisablesButton(state: GameUpdateState, installed: boolean | undefined): boolean {
  return state.phase === 'updating' || (installed === true && state.phase === 'checking');
}

function panelShown(state: GameUpdateState): boolean {
  return state.platform !== 'web' && state.installed === true && (state.phase === 'updating' || state.phase === 'error');
}

export function renderGameUpdateSlot(season: SeasonNumber): Markup {
  return html`<div class="game-update-slot" data-game-update-slot="${season}"></div>`;
}

/** The panel while an update runs or after it failed; empty markup otherwise. */
export function renderGameUpdatePanel(state: GameUpdateState): Markup {
  if (!panelShown(state)) return html``;
  const updating = state.phase === 'updating';
  if (!updating) {
    return html`<div class="game-update-panel is-error">
      <p class="game-update-status" role="status" aria-live="polite">${localiseMessage(state.error ?? '')}</p>
    </div>`;
  }
  const percent = state.percent;
  return html`<div class="game-update-panel" aria-busy="true">
    <p class="game-update-status" role="status" aria-live="polite">${t('Updating game...')}</p>
    <div class="progress-panel">
      <div class="progress-bar${percent === null ? ' is-indeterminate' : ''}" role="progressbar" aria-label="${t('Installation progress')}" aria-valuemin="0" aria-valuemax="100"${percent === null ? '' : html` aria-valuenow="${percent}" data-percent="${percent}"`}><span class="progress-fill"></span></div>
      <span class="progress-percent">${percent === null ? '' : formatPercent(percent, formattingLocale())}</span>
    </div>
  </div>`;
}

const written = new WeakMap<HTMLElement, string>();

/** Puts the season's panel into its slot; rewrites the markup only when it changed. */
export function refreshGameUpdatePanel(slot: HTMLElement | null, state: GameUpdateState): void {
  if (!slot) return;
  const markup = renderGameUpdatePanel(state).value;
  if (written.get(slot) !== markup) {
    slot.innerHTML = markup;
    written.set(slot, markup);
  }
  slot.hidden = markup === '';
  const bar = slot.querySelector<HTMLElement>('.progress-bar[data-percent]');
  const fill = bar?.querySelector<HTMLElement>('.progress-fill');
  if (bar && fill) fill.style.width = `${Number(bar.dataset.percent)}%`;
}
