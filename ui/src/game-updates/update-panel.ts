/**
 * The game-update part of a season card.
 *
 * For the library page:
 * - `refreshGameUpdatePanel(slot, state)` fills the card's empty slot below its status box on
 *   every chrome refresh (it also sets the bar's width, which markup cannot carry under the
 *   page's policy); `renderGameUpdatePanel(state)` is the pure markup inside it.
 * The main button's update labels, its click and its disabled rules read the same state and
 * live with the card (`pages/season-card.ts`: `mainButtonLabel`, `mainButtonAction`,
 * `mainButtonDisabled`).
 */

import { html, type Markup } from '../core/escape';
import { formatPercent } from '../core/progress';
import { formattingLocale, localiseMessage, t } from '../i18n/i18n';
import { renderTransferLine } from '../library/transfer-text';
import type { GameUpdateState } from './game-update-store';

function panelShown(state: GameUpdateState): boolean {
  return state.platform !== 'web' && state.installed === true && (state.phase === 'updating' || state.phase === 'error');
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
      <span class="progress-percent">${percent === null ? '' : formatPercent(percent, formattingLocale(), { min: 1, max: 1 })}</span>
    </div>
    ${renderTransferLine(state.transfer)}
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
