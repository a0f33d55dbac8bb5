import { afterEach, describe, expect, it } from 'vitest';
import { setLanguageForTests } from '../i18n/i18n';
import type { GameUpdateState } from './game-update-store';
import { refreshGameUpdatePanel, renderGameUpdatePanel } from './update-panel';

function state(change: Partial<GameUpdateState> = {}): GameUpdateState {
  return {
    season: 1,
    platform: 'linux',
    phase: 'available',
    installed: true,
    release: null,
    updateAvailable: true,
    changedFiles: 3,
    downloadBytes: 10,
    percent: null,
    transfer: null,
    error: null,
    failedUpdate: false,
    ...change,
  };
}

describe('season card update panel', () => {
  afterEach(() => setLanguageForTests('en'));

  it('shows the panel only while updating or after a failure of an installed local season', () => {
    for (const change of [{}, { phase: 'updated' as const }, { phase: 'error' as const, installed: false }, { phase: 'updating' as const, platform: 'web' as const }]) {
      expect(renderGameUpdatePanel(state(change)).value).toBe('');
    }
  });

  it('shows an indeterminate bar until the first percent, then the percent in the page language', () => {
    const slot = document.createElement('div');
    refreshGameUpdatePanel(slot, state({ phase: 'updating' }));
    expect(slot.hidden).toBe(false);
    expect(slot.querySelector('[role="status"]')?.textContent).toBe('Updating game...');
    expect(slot.querySelector('.game-update-panel')?.getAttribute('aria-busy')).toBe('true');
    const bar = () => slot.querySelector<HTMLElement>('[role="progressbar"]')!;
    expect(bar().getAttribute('aria-label')).toBe('Installation progress');
    expect(bar().classList.contains('is-indeterminate')).toBe(true);

    setLanguageForTests('de');
    refreshGameUpdatePanel(slot, state({ phase: 'updating', percent: 42.25 }));
    expect(bar().classList.contains('is-indeterminate')).toBe(false);
    expect(bar().getAttribute('aria-valuenow')).toBe('42.25');
    expect(slot.querySelector<HTMLElement>('.progress-fill')!.style.width).toBe('42.25%');
    expect(slot.querySelector('.progress-percent')?.textContent).toBe('42,3%');

    expect(slot.querySelector<HTMLElement>('.transfer-rate')!.hidden).toBe(true);
    refreshGameUpdatePanel(slot, state({ phase: 'updating', percent: 50, transfer: { bytesPerSecond: 2_500_000, secondsLeft: 42 } }));
    const line = slot.querySelector<HTMLElement>('.transfer-rate')!;
    expect(line.hidden).toBe(false);
    expect(line.textContent).toBe('2,5\u00a0MB/s · noch 45 s');

    refreshGameUpdatePanel(slot, state({ phase: 'updated', updateAvailable: false, percent: 100 }));
    expect(slot.hidden).toBe(true);
    expect(slot.innerHTML).toBe('');
  });

  it.each([
    ['GAME_UPDATE_RECOVERY_REQUIRED', 'A previous game update was interrupted. Select Update game to recover and finish it.'],
    ['GAME_UPDATE_GAME_RUNNING', 'Close the game before updating it, even if you opened it outside the launcher.'],
    ['UPDATER_GAME_BUSY', 'Close the game and wait for other downloads before updating.'],
    ['Could not update the game.', 'No se pudo actualizar el juego.'],
    ['<b>Game update blocked: disk</b>', '<b>Game update blocked: disk</b>'],
    ['Not enough free space in /srv/Varkhold/Season 1/.vk-game-update: 52000000 bytes needed, 1000000 bytes free', 'No hay suficiente espacio libre en /srv/Varkhold/Season 1/.vk-game-update: se necesitan 52,0\u00a0MB y hay 1,0\u00a0MB libres.'],
  ])('after a failure with %s says so in words', (error, text) => {
    const spanish = text.startsWith('No ') || text.startsWith('<');
    setLanguageForTests(spanish ? 'es' : 'en');
    const slot = document.createElement('div');
    refreshGameUpdatePanel(slot, state({ phase: 'error', error }));
    expect(slot.querySelector('[role="status"]')?.textContent).toBe(text);
    expect(slot.querySelector('.game-update-panel')?.classList.contains('is-error')).toBe(true);
    expect(slot.querySelector('[role="progressbar"]')).toBeNull();
  });
});
