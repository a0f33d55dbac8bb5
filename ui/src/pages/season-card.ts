// One season card of the library: its markup, and the refresh that patches the main button,
// the status box and the progress panel from the season's state without redrawing the card.

import { html, type Markup } from '../core/escape';
import { formatPercent, renderProgress, setProgress } from '../core/progress';
import type { GameUpdateState } from '../game-updates/game-update-store';
import { setUnavailableKeepingFocus } from '../core/focus-keeper';
import { formattingLocale, localiseMessage, msg, t } from '../i18n/i18n';
import { isRestingPhase, type OfflineState } from '../library/season-store';
import type { SeasonInfo } from '../library/seasons';
import { renderTransferLine, setTransferLine } from '../library/transfer-text';
import { pictureSource } from '../context/image-copies';

export const CARD_TEXT = {
  play: msg('Play'),
  download: msg('Download'),
  update: msg('Update'),
  updating: msg('Updating...'),
  retryUpdate: msg('Retry update'),
  cancel: msg('Cancel download'),
  pause: msg('Pause'),
  resume: msg('Resume download'),
  kept: msg('{percent} downloaded'),
  reconnecting: msg('Reconnecting...'),
  checking: msg('Checking installation...'),
  ready: msg('Ready to play.'),
  notInstalled: msg('Not installed.'),
  failed: msg('Download and installation failed: {error}'),
  downloadProgress: msg('Download progress'),
  installationProgress: msg('Installation progress'),
} as const;

const PHASE_TEXT: Readonly<Record<Exclude<OfflineState['phase'], 'idle' | 'error'>, string>> = {
  checking: msg('Checking installation...'),
  authorizing: msg('Requesting download authorization...'),
  downloading: msg('Downloading...'),
  cancelling: msg('Cancelling download...'),
  pausing: msg('Pausing download...'),
  cancelled: msg('Download cancelled.'),
  verifying: msg('Verifying download...'),
  installing: msg('Installing...'),
  launching: msg('Launching...'),
};

/** The status line of a season (already translated). */
export function statusText(state: Readonly<OfflineState>): string {
  switch (state.phase) {
    case 'idle':
      if (state.installed === undefined) return t(CARD_TEXT.checking);
      if (state.installed) return state.launchWarning ? localiseMessage(state.launchWarning) : t(CARD_TEXT.ready);
      if (state.keptPercent !== null) return keptText(state.keptPercent);
      return t(CARD_TEXT.notInstalled);
    case 'error':
      return t(CARD_TEXT.failed, { error: localiseMessage(state.error ?? '') });
    case 'downloading':
      // A failed cancel request stays visible while the download goes on.
      if (state.error) return localiseMessage(state.error);
      return t(state.reconnecting ? CARD_TEXT.reconnecting : PHASE_TEXT.downloading);
    default:
      return t(PHASE_TEXT[state.phase]);
  }
}

/** "41 % downloaded": the whole percent in the interface's locale. */
function keptText(percent: number): string {
  return t(CARD_TEXT.kept, { percent: formatPercent(percent, formattingLocale(), { min: 0, max: 0 }) });
}

export type StatusStyle = 'is-cancellable' | 'is-error' | 'is-warning' | 'is-ready' | null;

/** The status box's style, in order of precedence. */
export function statusStyle(state: Readonly<OfflineState>): StatusStyle {
  if (state.phase === 'downloading' && state.canCancel) return 'is-cancellable';
  if (state.phase === 'error') return 'is-error';
  if (state.phase === 'idle' && state.installed === true) return state.launchWarning ? 'is-warning' : 'is-ready';
  return null;
}

/** An update of this season takes over the main button: installed, local build, offered or applying. */
function updateTakesButton(state: Readonly<OfflineState>, update: Readonly<GameUpdateState>): boolean {
  return state.installed === true && update.platform !== 'web' && (update.updateAvailable || update.phase === 'updating');
}

/** The main button's label (English; translated where shown). */
export function mainButtonLabel(state: Readonly<OfflineState>, update: Readonly<GameUpdateState>): string {
  if (updateTakesButton(state, update)) {
    if (update.phase === 'updating') return CARD_TEXT.updating;
    if (update.phase === 'error' && update.failedUpdate) return CARD_TEXT.retryUpdate;
    return CARD_TEXT.update;
  }
  if (state.installed === true) return CARD_TEXT.play;
  return state.keptPercent !== null ? CARD_TEXT.resume : CARD_TEXT.download;
}

/** What the main button does when clicked. */
export function mainButtonAction(state: Readonly<OfflineState>, update: Readonly<GameUpdateState>): 'apply-update' | 'season-action' | 'none' {
  const installed = state.installed === true;
  if (installed && update.platform !== 'web' && update.updateAvailable) return 'apply-update';
  if (installed && update.phase === 'checking') return 'none';
  return 'season-action';
}

/**
 * Whether the main button is disabled. `interlocked` is true while a launcher download or
 * installation, a game update, an online game or any season action keeps every card busy.
 */
export function mainButtonDisabled(state: Readonly<OfflineState>, update: Readonly<GameUpdateState>, interlocked: boolean): boolean {
  return (
    !isRestingPhase(state.phase) ||
    state.installed === undefined ||
    update.phase === 'updating' ||
    interlocked ||
    (state.installed === true && update.phase === 'checking')
  );
}

/** The widest a cover is drawn: a third of the main area, which passes 560 px only on very wide windows. */
const COVER_SIZES = '(min-width: 1900px) 30vw, 560px';

export function renderSeasonCard(info: SeasonInfo, options: { onlineOnly: boolean; updateSlot: Markup }): Markup {
  const season = info.season;
  return html`<article class="library-card" data-season="${season}" aria-labelledby="season-title-${season}">
    <div class="library-cover"><img ${pictureSource(info.cover, COVER_SIZES)} alt="" loading="lazy"></div>
    <p class="library-eyebrow">VARKHOLD</p>
    <h2 class="library-title" id="season-title-${season}">${t(info.title)}</h2>
    <p class="library-subtitle">${t(info.subtitle)}</p>
    <div class="library-actions">
      <button type="button" class="library-button" data-play-online="${season}">${t('Play Online')}</button>
      ${options.onlineOnly ? '' : html`<button type="button" class="library-button" data-season-action="${season}" disabled>${t(CARD_TEXT.download)}</button>`}
    </div>
    ${options.onlineOnly
      ? ''
      : html`<div class="status-box" data-status-box="${season}">
          <p class="status-box-text" role="status" aria-live="polite"></p>
          ${renderProgress('season-progress', t(CARD_TEXT.downloadProgress))}
          ${renderTransferLine(null)}
          <button type="button" class="pause-button" data-pause-download="${season}" hidden>${t(CARD_TEXT.pause)}</button>
          <button type="button" class="cancel-button" data-cancel-download="${season}" title="${t(CARD_TEXT.cancel)}" aria-label="${t(CARD_TEXT.cancel)}" hidden>×</button>
        </div>
        ${options.updateSlot}`}
  </article>`;
}

const STYLES: readonly Exclude<StatusStyle, null>[] = ['is-cancellable', 'is-error', 'is-warning', 'is-ready'];

/** Patches one card from its state; elements that did not change are left alone. */
export function refreshSeasonCard(
  card: ParentNode,
  state: Readonly<OfflineState>,
  update: Readonly<GameUpdateState>,
  interlocked: boolean,
): void {
  const button = card.querySelector<HTMLButtonElement>('[data-season-action]');
  if (button) {
    const label = t(mainButtonLabel(state, update));
    if (button.textContent !== label) button.textContent = label;
    // The status box tells what the button started; it holds the focus while the button cannot.
    setUnavailableKeepingFocus(button, mainButtonDisabled(state, update, interlocked), () =>
      card.querySelector<HTMLElement>('[data-status-box]'),
    );
  }
  const box = card.querySelector<HTMLElement>('[data-status-box]');
  if (!box) return;
  const line = box.querySelector<HTMLElement>('.status-box-text');
  const text = statusText(state);
  if (line && line.textContent !== text) line.textContent = text;
  if (isRestingPhase(state.phase)) box.removeAttribute('aria-busy');
  else box.setAttribute('aria-busy', 'true');
  const style = statusStyle(state);
  for (const name of STYLES) box.classList.toggle(name, name === style);

  const showsProgress = state.phase === 'downloading' || state.phase === 'verifying' || state.phase === 'installing';
  setProgress(box.querySelector<HTMLElement>('.progress-panel'), {
    visible: showsProgress,
    percent: state.percent,
    label: t(state.phase === 'installing' ? CARD_TEXT.installationProgress : CARD_TEXT.downloadProgress),
    percentText: state.percent === null ? '' : formatPercent(state.percent, formattingLocale(), { min: 1, max: 1 }),
  });
  // Speed and time left, under the percent, only while bytes are arriving.
  setTransferLine(box.querySelector<HTMLElement>('.transfer-rate'), state.phase === 'downloading' ? state.transfer : null);
  const stoppable = state.phase === 'downloading' && state.canCancel;
  const cancel = box.querySelector<HTMLButtonElement>('[data-cancel-download]');
  if (cancel) cancel.hidden = !stoppable;
  const pause = box.querySelector<HTMLButtonElement>('[data-pause-download]');
  if (pause) pause.hidden = !stoppable;
}
