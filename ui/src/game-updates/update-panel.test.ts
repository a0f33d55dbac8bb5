import { afterEach, describe, expect, it } from 'vitest';
import { setLanguageForTests } from '../i18n/i18n';
import type { GameUpdateState } from './game-update-store';
import { gameUpdateButtonLabel, gameUpdateDisablesButton, gameUpdateOffered, refreshGameUpdatePanel, renderGameUpdatePanel } from './update-panel';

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
    error: null,
    ...change,
  };
}

describe('season card update rules', () => {
  afterEach(() => setLanguageForTests('en'));

  it.each<[string, Partial<GameUpdateState>, boolean | undefined, string | null, boolean, boolean]>([
    // case, state, card's installed, label, click applies, button disabled
    ['update waiting', {}, true, 'Update', true, false],
    ['update running', { phase: 'updating' }, true, 'Updating...', true, true],
    ['update failed', { phase: 'error', error: 'x' }, true, 'Retry update', true, false],
    ['interrupted earlier update', { phase: 'error', error: 'GAME_UPDATE_RECOVERY_REQUIRED' }, true, 'Retry update', true, false],
    ['up to date', { phase: 'updated', updateAvailable: false }, true, null, false, false],
    ['check running on an installed season', { phase: 'checking', updateAvailable: false }, true, null, false, true],
    ['check running on a season not installed', { phase: 'checking', updateAvailable: false }, false, null, false, false],
    ['not installed', { installed: false }, false, null, false, false],
    ['installation not yet known', {}, undefined, null, false, false],
    ['online play', { platform: 'web' }, true, null, false, false],
  ])('%s', (_case, change, installed, label, offered, disabled) => {
    const current = state(change);
    expect(gameUpdateButtonLabel(current, installed)).toBe(label);
    expect(gameUpdateOffered(current, installed)).toBe(offered);
    expect(gameUpdateDisablesButton(current, installed)).toBe(disabled);
  });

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
  ])('after a failure with %s says so in words', (error, text) => {
    const spanish = text.startsWith('No se') || text.startsWith('<');
    setLanguageForTests(spanish ? 'es' : 'en');
    const slot = document.createElement('div');
    refreshGameUpdatePanel(slot, state({ phase: 'error', error }));
    expect(slot.querySelector('[role="status"]')?.textContent).toBe(text);
    expect(slot.querySelector('.game-update-panel')?.classList.contains('is-error')).toBe(true);
    expect(slot.querySelector('[role="progressbar"]')).toBeNull();
  });
});
