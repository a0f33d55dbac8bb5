import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { gameUpdates, type GameUpdateState } from '../game-updates/game-update-store';
import { resetSeasonStoresForTests, seasonStores, type OfflineState } from '../library/season-store';
import { identifyPlatform, resetPlatformForTests } from '../context/platform';
import { useFakeBridge } from '../test-support/setup';
import { bindLibraryPage, refreshLibraryCards, renderLibraryPage } from './library-page';

let unbind: () => void = () => undefined;

beforeEach(async () => {
  resetSeasonStoresForTests();
  resetPlatformForTests();
  useFakeBridge();
  await identifyPlatform();
  document.body.innerHTML = `<div id="app">${renderLibraryPage().value}</div>`;
  unbind = bindLibraryPage(document.getElementById('app')!);
});

afterEach(() => {
  unbind();
  offlineOverrides.clear();
  updateOverrides.clear();
  resetPlatformForTests();
});

const offlineOverrides = new Map<number, Partial<OfflineState>>();
const updateOverrides = new Map<number, Partial<GameUpdateState>>();

/** Shows a season's card as if its stores held these values. */
function given(season: 1 | 2 | 3, offline: Partial<OfflineState>, update: Partial<GameUpdateState> = {}) {
  offlineOverrides.set(season, offline);
  updateOverrides.set(season, update);
  const store = seasonStores[season];
  const realOffline = Object.getPrototypeOf(store).getState as () => OfflineState;
  vi.spyOn(store, 'getState').mockImplementation(() => ({ ...realOffline.call(store), ...offlineOverrides.get(season) }));
  const realUpdate = Object.getPrototypeOf(gameUpdates).getState as (which: 1 | 2 | 3) => GameUpdateState;
  vi.spyOn(gameUpdates, 'getState').mockImplementation((which) => ({ ...realUpdate.call(gameUpdates, which), ...updateOverrides.get(which) }));
  refreshLibraryCards(document);
}

const click = (selector: string) => document.querySelector<HTMLButtonElement>(selector)!.click();

describe('library page actions', () => {
  it('starts the season action, applies an offered update, or cancels a download', () => {
    const run = vi.spyOn(seasonStores[1], 'runAction').mockResolvedValue();
    const apply = vi.spyOn(gameUpdates, 'apply').mockResolvedValue();
    const cancel = vi.spyOn(seasonStores[2], 'cancelDownload').mockResolvedValue();

    given(1, { installed: true });
    expect(document.querySelector('[data-season-action="1"]')!.textContent).toBe('Play');
    click('[data-season-action="1"]');
    expect(run).toHaveBeenCalledTimes(1);

    given(1, { installed: true }, { platform: 'linux', phase: 'available', updateAvailable: true });
    expect(document.querySelector('[data-season-action="1"]')!.textContent).toBe('Update');
    click('[data-season-action="1"]');
    expect(apply).toHaveBeenCalledWith(1);
    expect(run).toHaveBeenCalledTimes(1);

    click('[data-cancel-download="2"]');
    expect(cancel).not.toHaveBeenCalled();
    given(2, { phase: 'downloading', canCancel: true, percent: 3 });
    click('[data-cancel-download="2"]');
    expect(cancel).toHaveBeenCalledTimes(1);
  });

  it('ignores a disabled button and a click while an update is being applied', () => {
    const run = vi.spyOn(seasonStores[3], 'runAction').mockResolvedValue();
    given(3, { installed: false, phase: 'checking' });
    click('[data-season-action="3"]');
    expect(run).not.toHaveBeenCalled();

    vi.spyOn(gameUpdates, 'isApplying').mockReturnValue(true);
    given(3, { installed: false, phase: 'idle' });
    const button = document.querySelector<HTMLButtonElement>('[data-season-action="3"]')!;
    expect(button.disabled).toBe(true);
    button.disabled = false;
    button.click();
    expect(run).not.toHaveBeenCalled();
  });
});
