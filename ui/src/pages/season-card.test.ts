import { afterEach, describe, expect, it } from 'vitest';
import type { GameUpdateState } from '../game-updates/game-update-store';
import { setLanguageForTests } from '../i18n/i18n';
import { mainButtonAction, mainButtonDisabled, mainButtonLabel, refreshSeasonCard, renderSeasonCard, statusStyle, statusText } from './season-card';
import type { OfflineState } from '../library/season-store';
import { SEASON_INFO } from '../library/seasons';
import { html } from '../core/escape';

const offline = (change: Partial<OfflineState> = {}): OfflineState => ({
  installed: false,
  phase: 'idle',
  percent: null,
  canCancel: false,
  error: null,
  launchWarning: null,
  transfer: null,
  reconnecting: false,
  keptPercent: null,
  ...change,
});

const update = (change: Partial<GameUpdateState> = {}): GameUpdateState => ({
  season: 1,
  platform: 'linux',
  phase: 'idle',
  installed: true,
  release: null,
  updateAvailable: false,
  changedFiles: 0,
  downloadBytes: 0,
  transfer: null,
  percent: null,
  error: null,
  failedUpdate: false,
  ...change,
});

afterEach(() => setLanguageForTests('en'));

describe('main button', () => {
  it.each([
    ['not installed', offline(), update({ updateAvailable: true }), 'Download', 'season-action'],
    ['not installed, with a paused download kept', offline({ keptPercent: 41 }), update(), 'Resume download', 'season-action'],
    ['not installed, after a broken download', offline({ phase: 'error', error: 'Download interrupted: reset', keptPercent: 41 }), update(), 'Resume download', 'season-action'],
    ['installed', offline({ installed: true }), update(), 'Play', 'season-action'],
    ['installed with an update', offline({ installed: true }), update({ phase: 'available', updateAvailable: true }), 'Update', 'apply-update'],
    ['installed while the update applies', offline({ installed: true }), update({ phase: 'updating', updateAvailable: false }), 'Updating...', 'season-action'],
    ['installed after a failed update', offline({ installed: true }), update({ phase: 'error', updateAvailable: true, failedUpdate: true }), 'Retry update', 'apply-update'],
    ['installed after a failed check', offline({ installed: true }), update({ phase: 'error', updateAvailable: true }), 'Update', 'apply-update'],
    ['installed, update on the web platform', offline({ installed: true }), update({ platform: 'web', updateAvailable: true }), 'Play', 'season-action'],
    ['installed while its update check runs', offline({ installed: true }), update({ phase: 'checking' }), 'Play', 'none'],
  ])('%s: %s → %s', (_case, state, gameUpdate, label, action) => {
    expect(mainButtonLabel(state, gameUpdate)).toBe(label);
    expect(mainButtonAction(state, gameUpdate)).toBe(action);
  });

  it.each([
    [offline(), update(), false, false],
    [offline({ phase: 'error' }), update(), false, false],
    [offline({ phase: 'cancelled' }), update(), false, false],
    [offline({ phase: 'downloading' }), update(), false, true],
    [offline({ phase: 'launching', installed: true }), update(), false, true],
    [offline({ installed: undefined }), update(), false, true],
    [offline(), update({ phase: 'updating' }), false, true],
    [offline(), update(), true, true],
    [offline({ installed: true }), update({ phase: 'checking' }), false, true],
    [offline({ installed: false }), update({ phase: 'checking' }), false, false],
  ])('%j with %j, interlocked %j: disabled %j', (state, gameUpdate, interlocked, disabled) => {
    expect(mainButtonDisabled(state, gameUpdate, interlocked)).toBe(disabled);
  });
});

describe('status box', () => {
  it.each([
    [offline({ installed: undefined }), 'Checking installation...', null],
    [offline({ installed: true }), 'Ready to play.', 'is-ready'],
    [offline({ installed: true, launchWarning: 'The game is still starting. The launcher will stay open.' }), 'The game is still starting. The launcher will stay open.', 'is-warning'],
    [offline({ installed: false }), 'Not installed.', null],
    [offline({ installed: false, keptPercent: 41 }), '41% downloaded', null],
    [offline({ phase: 'downloading', canCancel: true, percent: 41, reconnecting: true }), 'Reconnecting...', 'is-cancellable'],
    [offline({ phase: 'pausing' }), 'Pausing download...', null],
    [offline({ phase: 'checking' }), 'Checking installation...', null],
    [offline({ phase: 'authorizing' }), 'Requesting download authorization...', null],
    [offline({ phase: 'downloading' }), 'Downloading...', null],
    [offline({ phase: 'downloading', canCancel: true, percent: 5 }), 'Downloading...', 'is-cancellable'],
    [offline({ phase: 'downloading', canCancel: true, error: 'Could not cancel download. Please try again.' }), 'Could not cancel download. Please try again.', 'is-cancellable'],
    [offline({ phase: 'cancelling' }), 'Cancelling download...', null],
    [offline({ phase: 'cancelled' }), 'Download cancelled.', null],
    [offline({ phase: 'verifying' }), 'Verifying download...', null],
    [offline({ phase: 'installing' }), 'Installing...', null],
    [offline({ phase: 'launching', installed: true }), 'Launching...', null],
    [offline({ phase: 'error', installed: true, error: 'Varkhold exited before opening its window.' }), 'Download and installation failed: Varkhold exited before opening its window.', 'is-error'],
  ])('%j reads %j with style %j', (state, text, style) => {
    expect(statusText(state)).toBe(text);
    expect(statusStyle(state)).toBe(style);
  });

  it('translates the error frame and the core text inside it', () => {
    setLanguageForTests('es');
    expect(statusText(offline({ phase: 'error', error: 'Download server returned HTTP 404 Not Found' }))).toBe(
      'No se pudo completar la operación: El servidor de descarga respondió con HTTP 404 Not Found.',
    );
  });

  it.each([
    ['en', 'Download progress', '42.0%'],
    ['es', 'Progreso de descarga', '42,0%'],
    ['de', 'Downloadfortschritt', '42,0%'],
  ] as const)('patches the card in %s: button, busy box, progress with one decimal and the cancel button', (language, label, percentText) => {
    setLanguageForTests(language);
    const root = document.createElement('div');
    root.innerHTML = renderSeasonCard(SEASON_INFO[0]!, { onlineOnly: false, updateSlot: html`` }).value;
    refreshSeasonCard(root, offline({ phase: 'downloading', percent: 42, canCancel: true }), update(), true);
    const box = root.querySelector<HTMLElement>('[data-status-box]')!;
    expect(root.querySelector<HTMLButtonElement>('[data-season-action]')!.disabled).toBe(true);
    expect(box.getAttribute('aria-busy')).toBe('true');
    expect(box.className).toBe('status-box is-cancellable');
    expect(root.querySelector('.progress-panel')!.hasAttribute('hidden')).toBe(false);
    expect(root.querySelector('.progress-bar')!.getAttribute('aria-label')).toBe(label);
    expect(root.querySelector('.progress-percent')!.textContent).toBe(percentText);
    expect(root.querySelector<HTMLElement>('.progress-fill')!.style.width).toBe('42%');
    expect(root.querySelector<HTMLButtonElement>('[data-cancel-download]')!.hidden).toBe(false);
    expect(root.querySelector<HTMLButtonElement>('[data-pause-download]')!.hidden).toBe(false);

    refreshSeasonCard(root, offline({ phase: 'installing', percent: null }), update(), false);
    expect(root.querySelector<HTMLButtonElement>('[data-pause-download]')!.hidden).toBe(true);
    expect(root.querySelector('.progress-bar')!.classList.contains('is-indeterminate')).toBe(true);
    expect(root.querySelector('.progress-percent')!.textContent).toBe('');
    expect(root.querySelector<HTMLButtonElement>('[data-cancel-download]')!.hidden).toBe(true);

    refreshSeasonCard(root, offline({ installed: true }), update(), false);
    expect(box.hasAttribute('aria-busy')).toBe(false);
    expect(box.className).toBe('status-box is-ready');
    expect(root.querySelector('.progress-panel')!.hasAttribute('hidden')).toBe(true);
    expect(root.querySelector<HTMLButtonElement>('[data-season-action]')!.disabled).toBe(false);
  });

  it.each([
    ['es', 'Reanudar descarga', '41% descargado', 'Pausar'],
    ['de', 'Download fortsetzen', '41% heruntergeladen', 'Pausieren'],
  ] as const)('offers to resume a kept download in %s', (language, label, text, pause) => {
    setLanguageForTests(language);
    const root = document.createElement('div');
    root.innerHTML = renderSeasonCard(SEASON_INFO[0]!, { onlineOnly: false, updateSlot: html`` }).value;
    refreshSeasonCard(root, offline({ keptPercent: 41 }), update(), false);
    expect(root.querySelector('[data-season-action]')!.textContent).toBe(label);
    expect(root.querySelector('.status-box-text')!.textContent).toBe(text);
    expect(root.querySelector('[data-pause-download]')!.textContent).toBe(pause);
  });

  it('shows speed and time left under the percent only while downloading with a reading', () => {
    setLanguageForTests('de');
    const root = document.createElement('div');
    root.innerHTML = renderSeasonCard(SEASON_INFO[0]!, { onlineOnly: false, updateSlot: html`` }).value;
    const line = root.querySelector<HTMLElement>('.transfer-rate')!;
    // Right after the percent, inside the status box.
    expect(root.querySelector('.progress-panel')!.nextElementSibling).toBe(line);
    const transfer = { bytesPerSecond: 12_400_000, secondsLeft: 170 };
    for (const [state, text] of [
      [offline({ phase: 'downloading', percent: 42, canCancel: true }), ''],
      [offline({ phase: 'downloading', percent: 42, canCancel: true, transfer }), '12,4\u00a0MB/s · noch 3 Min.'],
      [offline({ phase: 'verifying', transfer }), ''],
      [offline({ phase: 'cancelling', transfer }), ''],
    ] as const) {
      refreshSeasonCard(root, state, update(), true);
      expect(line.textContent).toBe(text);
      expect(line.hidden).toBe(text === '');
    }
  });

  it('shows a free-space refusal with sizes in the player\'s language', () => {
    setLanguageForTests('es');
    const error = 'Not enough free space in /home/jugador/Juegos: 2400000000 bytes needed, 1100000000 bytes free';
    expect(statusText(offline({ phase: 'error', error }))).toBe(
      'No se pudo completar la operación: No hay suficiente espacio libre en /home/jugador/Juegos: se necesitan 2,4\u00a0GB y hay 1,1\u00a0GB libres.',
    );
  });

  it('has no main button or status box in online-only mode', () => {
    const root = document.createElement('div');
    root.innerHTML = renderSeasonCard(SEASON_INFO[2]!, { onlineOnly: true, updateSlot: html`<div data-game-update-slot="3"></div>` }).value;
    expect(root.querySelectorAll('[data-season-action], [data-status-box], [data-game-update-slot]')).toHaveLength(0);
    expect(root.querySelector('[data-play-online="3"]')).not.toBeNull();
  });
});
