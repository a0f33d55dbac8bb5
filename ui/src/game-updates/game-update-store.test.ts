import { beforeEach, describe, expect, it } from 'vitest';
import type { SeasonNumber } from '../library/seasons';
import type { UserRecord } from '../context/user';
import { deferred, useFakeBridge } from '../test-support/setup';
import type { FakeBridge } from '../test-support/fake-bridge';
import { GameUpdates, POLL_INTERVAL_MS } from './game-update-store';
import { parseUpdateAnswer, type PublishedUpdate, type ReleaseRecord } from './release';
import { SEEN_RELEASES_KEY } from './seen-releases';
import { STORE_FILES } from '../settings/store-file';
import { FakeClock } from '../test-support/fake-clock';
import type { UpdateSources } from './update-sources';

const ROOT = '/home/player/Games/Varkhold';
const player = (id: string) => ({ id }) as UserRecord;

function release(season: number, revision: string, extra: Partial<ReleaseRecord> = {}): ReleaseRecord {
  const text = { en: `Season ${season} ${revision}`, es: `Temporada ${season} ${revision}`, de: `Staffel ${season} ${revision}` };
  return {
    release_id: `s${season}-${revision}`,
    revision,
    title: text,
    notes: text,
    requires_new_game: false,
    published_at: '2026-12-01T10:00:00Z',
    ...extra,
  };
}

function published(season: number, revision: string, extra: Partial<ReleaseRecord> = {}): PublishedUpdate {
  const record = release(season, revision, extra);
  return {
    release: record,
    manifest: { schemaVersion: 1, season, platform: 'linux', revision, requiresNewGame: record.requires_new_game, identities: [], files: [] },
  };
}

function inspection(revision: string, available: boolean) {
  return { revision, installed_revision: '1.0.0', available, changed_files: available ? 3 : 0, download_bytes: available ? 4096 : 0, requires_new_game: false };
}

async function settle(): Promise<void> {
  for (let i = 0; i < 30; i += 1) await Promise.resolve();
  await new Promise((resolve) => setTimeout(resolve, 0));
}

describe('game updates', () => {
  let bridge: FakeBridge;
  let clock: FakeClock;
  let updates: Record<SeasonNumber, PublishedUpdate | null>;
  let installed: Record<SeasonNumber, string | null>;
  let fetches: Array<{ season: number; userId: string | null }>;
  let focus: EventTarget;
  let busy: boolean;
  let store: GameUpdates;

  function makeStore(overrides: Partial<UpdateSources> = {}): GameUpdates {
    return new GameUpdates({
      clock,
      fetchUpdate: async (season, _platform, userId) => {
        fetches.push({ season, userId });
        return updates[season];
      },
      updatePlatform: async () => 'linux',
      findInstallation: async (season) => installed[season],
      sanitize: (error, fallback) => (error instanceof Error ? error.message : String(error)) || fallback,
      randomId: () => 'op-1',
      focusTarget: focus,
      ...overrides,
    });
  }

  beforeEach(() => {
    bridge = useFakeBridge();
    clock = new FakeClock(Date.UTC(2026, 11, 13, 12));
    updates = { 1: published(1, '1.2.0'), 2: null, 3: published(3, '4.0.1') };
    installed = { 1: ROOT, 2: ROOT, 3: null };
    fetches = [];
    focus = new EventTarget();
    busy = false;
    bridge.on('inspect_game_update', (args) => inspection((args.manifest as { revision: string }).revision, true));
    store = makeStore();
  });

  describe('check', () => {
    it('inspects installed seasons with a published update and leaves the others at rest', async () => {
      await store.checkNow();

      expect(store.getState(1)).toMatchObject({
        platform: 'linux',
        phase: 'available',
        installed: true,
        updateAvailable: true,
        changedFiles: 3,
        downloadBytes: 4096,
        error: null,
      });
      expect(store.getState(1).release?.revision).toBe('1.2.0');
      expect(store.getState(2)).toMatchObject({ platform: 'linux', phase: 'idle', release: null, updateAvailable: false });
      expect(store.getState(3)).toMatchObject({ phase: 'idle', installed: false, updateAvailable: false, changedFiles: 0 });
      expect(store.getState(3).release?.revision).toBe('4.0.1');
      // The manifest reaches the core exactly as the backend sent it.
      expect(bridge.callsOf('inspect_game_update')).toEqual([{ installationRoot: ROOT, season: 1, manifest: updates[1]!.manifest }]);
    });

    it('says "updated" when the inspection finds nothing to change', async () => {
      bridge.on('inspect_game_update', () => inspection('1.2.0', false));
      await store.checkNow();
      expect(store.getState(1)).toMatchObject({ phase: 'updated', updateAvailable: false });
    });

    it('joins a running check, skips one within 30 seconds, and reuses the inspection of the same folder and revision', async () => {
      await Promise.all([store.checkNow(), store.checkNow()]);
      expect(fetches).toHaveLength(3);

      await clock.advance(29_000);
      await store.checkNow();
      expect(fetches).toHaveLength(3);

      await clock.advance(2_000);
      await store.checkNow();
      expect(fetches).toHaveLength(6);
      expect(bridge.callsOf('inspect_game_update')).toHaveLength(1);
      expect(store.getState(1)).toMatchObject({ phase: 'available', changedFiles: 3 });

      await store.checkNow({ force: true });
      expect(bridge.callsOf('inspect_game_update')).toHaveLength(2);

      // A new revision or another user means a fresh look.
      updates[1] = published(1, '1.2.1');
      await store.checkNow({ force: false });
      await clock.advance(31_000);
      await store.checkNow();
      expect(bridge.callsOf('inspect_game_update')).toHaveLength(3);
      store.setUser(player('0b5c3f1e-9a1d-4c55-8f0e-1f2a3b4c5d6e'));
      await clock.advance(31_000);
      await store.checkNow();
      expect(bridge.callsOf('inspect_game_update')).toHaveLength(4);
    });

    it('does nothing while the busy predicate holds', async () => {
      store.startPolling(() => busy);
      await settle();
      const before = fetches.length;
      busy = true;
      await store.checkNow({ force: true });
      expect(fetches).toHaveLength(before);
    });

    it('offers the update when an earlier one was interrupted', async () => {
      bridge.fail('inspect_game_update', 'GAME_UPDATE_RECOVERY_REQUIRED');
      await store.checkNow();
      expect(store.getState(1)).toMatchObject({ phase: 'error', error: 'GAME_UPDATE_RECOVERY_REQUIRED', updateAvailable: true });
    });

    it('keeps a failure to its own season', async () => {
      bridge.fail('inspect_game_update', 'Game update blocked: installed game does not match the supported base');
      installed[3] = ROOT;
      await store.checkNow();
      expect(store.getState(1)).toMatchObject({ phase: 'error', updateAvailable: false });
      expect(store.getState(1).error).toBe('Game update blocked: installed game does not match the supported base');
      expect(store.getState(3)).toMatchObject({ phase: 'available', updateAvailable: true });
    });

    it('stops quietly when the platform cannot be determined', async () => {
      store = makeStore({
        updatePlatform: async () => {
          throw new Error('Local game downloads are not supported on this platform.');
        },
      });
      await store.checkNow();
      expect(fetches).toHaveLength(0);
      expect(store.getState(1).phase).toBe('idle');
    });

    it('on the web platform uses only the release', async () => {
      store = makeStore({ updatePlatform: async () => 'web' });
      await store.checkNow();
      expect(store.getState(1)).toMatchObject({ platform: 'web', phase: 'idle', installed: undefined, updateAvailable: false });
      expect(bridge.callsOf('inspect_game_update')).toHaveLength(0);
      expect(bridge.callsOf('is_game_installed')).toHaveLength(0);
    });

    it('checks again, forced, when the player signs in during a check', async () => {
      const gate = deferred<PublishedUpdate | null>();
      let first = true;
      store = makeStore({
        fetchUpdate: async (season, _platform, userId) => {
          fetches.push({ season, userId });
          if (first) {
            first = false;
            return gate.promise;
          }
          return updates[season];
        },
      });
      store.startPolling(() => busy);
      await settle();
      store.setUser(player('0b5c3f1e-9a1d-4c55-8f0e-1f2a3b4c5d6e'));
      gate.resolve(updates[1]);
      await settle();

      // The first answer belonged to the guest: it was dropped and season 1 asked again for the player.
      expect(fetches.map((fetch) => fetch.userId)).toEqual([null, ...Array(3).fill('0b5c3f1e-9a1d-4c55-8f0e-1f2a3b4c5d6e')]);
      expect(store.getState(1)).toMatchObject({ phase: 'available', updateAvailable: true });
      expect(bridge.callsOf('inspect_game_update')).toHaveLength(1);
    });
  });

  describe('apply', () => {
    beforeEach(async () => {
      await store.checkNow();
      bridge.seed(STORE_FILES.gameUpdates.name, {});
    });

    it('follows its own progress, installs the new revision and marks the announcement seen', async () => {
      const done = deferred<unknown>();
      bridge.on('apply_game_update', () => done.promise);
      const applying = store.apply(1);
      await settle();
      expect(store.isApplying()).toBe(true);
      expect(store.getState(1)).toMatchObject({ phase: 'updating', percent: null });

      bridge.emit('game-update-progress', { operation_id: 'op-1', phase: 'downloading', percent: 42.5 });
      expect(store.getState(1).percent).toBe(42.5);
      bridge.emit('game-update-progress', { operation_id: 'someone-else', percent: 90 });
      expect(store.getState(1).percent).toBe(42.5);
      bridge.emit('game-update-progress', { operation_id: 'op-1', percent: 140 });
      expect(store.getState(1).percent).toBe(100);
      bridge.emit('game-update-progress', { operation_id: 'op-1', percent: null });
      expect(store.getState(1).percent).toBeNull();

      done.resolve({ revision: '1.2.0', updated_files: 3, downloaded_bytes: 4096 });
      await applying;

      expect(bridge.callsOf('apply_game_update')).toEqual([
        { installationRoot: ROOT, season: 1, manifest: updates[1]!.manifest, operationId: 'op-1' },
      ]);
      expect(store.isApplying()).toBe(false);
      expect(store.getState(1)).toMatchObject({ phase: 'updated', installed: true, updateAvailable: false, changedFiles: 0, percent: 100, error: null });
      expect(bridge.saved.get(STORE_FILES.gameUpdates.name)?.[SEEN_RELEASES_KEY]).toEqual(['1:linux:s1-1.2.0']);
      // The new revision is known for this folder: the next check does not ask the core again.
      await clock.advance(31_000);
      await store.checkNow();
      expect(bridge.callsOf('inspect_game_update')).toHaveLength(1);
      expect(store.getState(1).phase).toBe('updated');
      // Later progress of the finished operation changes nothing.
      bridge.emit('game-update-progress', { operation_id: 'op-1', percent: 5 });
      expect(store.getState(1).percent).toBe(100);
    });

    it('tells the download speed and time left after two seconds of downloading, and only then', async () => {
      const done = deferred<unknown>();
      bridge.on('apply_game_update', () => done.promise);
      const applying = store.apply(1);
      await settle();
      const progress = (phase: string, downloaded: number, total: number) =>
        bridge.emit('game-update-progress', { operation_id: 'op-1', phase, downloaded_bytes: downloaded, total_bytes: total, percent: total ? (downloaded / total) * 99 : null });

      progress('checking', 0, 0);
      progress('downloading', 0, 10_000_000);
      clock.set(clock.now() + 1000);
      progress('downloading', 1_000_000, 10_000_000);
      expect(store.getState(1).transfer).toBeNull();
      clock.set(clock.now() + 1000);
      progress('downloading', 2_000_000, 10_000_000);
      expect(store.getState(1).transfer).toEqual({ bytesPerSecond: 1_000_000, secondsLeft: 8 });
      progress('verifying', 10_000_000, 10_000_000);
      expect(store.getState(1).transfer).toBeNull();

      done.resolve({ revision: '1.2.0', updated_files: 3, downloaded_bytes: 10_000_000 });
      await applying;
      expect(store.getState(1).transfer).toBeNull();
    });

    it.each([
      ['the core refuses', () => bridge.fail('apply_game_update', 'GAME_UPDATE_GAME_RUNNING'), 'GAME_UPDATE_GAME_RUNNING'],
      ['the core answers for another revision', () => bridge.on('apply_game_update', () => ({ revision: '9.9.9', updated_files: 1, downloaded_bytes: 1 })), 'Invalid game update response.'],
      ['the update was withdrawn', () => (updates[1] = null), 'This game update is no longer available.'],
      ['the season is gone', () => (installed[1] = null), 'The game is no longer installed in this folder.'],
      ['the core fails without words', () => bridge.fail('apply_game_update', ''), 'Could not update the game.'],
    ])('fails with its text when %s, keeping the update on offer', async (_case, arrange, text) => {
      arrange();
      await store.apply(1);
      expect(store.getState(1)).toMatchObject({ phase: 'error', error: text, percent: null, updateAvailable: true });
      expect(store.isApplying()).toBe(false);
    });

    it('gives up when the player changes before the core is asked', async () => {
      let duringFetch = () => {};
      store = makeStore({
        fetchUpdate: async (season) => {
          duringFetch();
          return updates[season];
        },
      });
      await store.checkNow();
      duringFetch = () => store.setUser(player('0b5c3f1e-9a1d-4c55-8f0e-1f2a3b4c5d6e'));
      await store.apply(1);
      expect(store.getState(1).error).toBe('Close the game and wait for other downloads before updating.');
      expect(bridge.callsOf('apply_game_update')).toHaveLength(0);
    });

    it('is refused while busy, while another update runs, or without an update', async () => {
      const done = deferred<unknown>();
      bridge.on('apply_game_update', () => done.promise);
      const first = store.apply(1);
      await settle();
      await store.apply(1);
      await store.apply(2);
      expect(bridge.callsOf('apply_game_update')).toHaveLength(1);
      expect(store.getState(2).phase).toBe('idle');
      done.resolve({ revision: '1.2.0', updated_files: 0, downloaded_bytes: 0 });
      await first;

      store.startPolling(() => true);
      bridge.on('inspect_game_update', () => inspection('1.2.0', true));
      await store.apply(1);
      expect(bridge.callsOf('apply_game_update')).toHaveLength(1);
    });

    it('stops a check that is running when an update starts', async () => {
      const gate = deferred<PublishedUpdate | null>();
      let hold = false;
      store = makeStore({
        fetchUpdate: async (season) => {
          fetches.push({ season, userId: null });
          return season === 2 && hold ? gate.promise : updates[season];
        },
      });
      await store.checkNow();
      fetches = [];
      hold = true;
      await clock.advance(31_000);
      const check = store.checkNow();
      await settle();
      const done = deferred<unknown>();
      bridge.on('apply_game_update', () => done.promise);
      const applying = store.apply(1);
      gate.resolve(null);
      await check;
      done.resolve({ revision: '1.2.0', updated_files: 3, downloaded_bytes: 4096 });
      await applying;
      // Season 2's answer came after the apply started: it was left as it was, and season 3 was not asked.
      expect(store.getState(2).phase).toBe('idle');
      expect(fetches.map((fetch) => fetch.season)).toEqual([1, 2, 1]);
      expect(store.getState(1).phase).toBe('updated');
    });
    it('waits for an inspection of another season to end before the core is asked', async () => {
      updates[2] = published(2, '2.1.0');
      const inspecting = deferred<unknown>();
      bridge.on('inspect_game_update', (args) =>
        args.season === 2 ? inspecting.promise : inspection((args.manifest as { revision: string }).revision, true),
      );
      bridge.on('apply_game_update', () => ({ revision: '1.2.0', updated_files: 3, downloaded_bytes: 4096 }));
      await clock.advance(31_000);
      const check = store.checkNow();
      await settle();
      expect(store.getState(2).phase).toBe('checking');

      const applying = store.apply(1);
      await settle();
      expect(store.getState(1).phase).toBe('updating');
      expect(bridge.callsOf('apply_game_update')).toHaveLength(0);

      inspecting.resolve(inspection('2.1.0', true));
      await Promise.all([check, applying]);
      expect(bridge.callsOf('apply_game_update')).toHaveLength(1);
      expect(store.getState(1)).toMatchObject({ phase: 'updated', error: null });
    });
  });

  describe('announcements', () => {
    beforeEach(() => {
      bridge.seed(STORE_FILES.gameUpdates.name, { [SEEN_RELEASES_KEY]: ['3:linux:s3-4.0.1', 'not an id', 7] });
    });

    it('lists an installed season while its update waits, and others only while unread', async () => {
      updates[2] = published(2, '2.0.1');
      installed[2] = null;
      await store.checkNow();
      expect(store.announcements()).toEqual([
        { id: '1:linux:s1-1.2.0', season: 1, title: updates[1]!.release.title, unread: true },
        { id: '2:linux:s2-2.0.1', season: 2, title: updates[2]!.release.title, unread: true },
      ]);

      await store.markAnnouncementSeen('1:linux:s1-1.2.0');
      await store.markAnnouncementSeen('2:linux:s2-2.0.1');
      expect(store.announcements()).toEqual([{ id: '1:linux:s1-1.2.0', season: 1, title: updates[1]!.release.title, unread: false }]);
      expect(bridge.saved.get(STORE_FILES.gameUpdates.name)?.[SEEN_RELEASES_KEY]).toEqual(['3:linux:s3-4.0.1', '1:linux:s1-1.2.0', '2:linux:s2-2.0.1']);
    });

    it('never announces a quiet release, and lists nothing once the season is up to date', async () => {
      updates[1] = parseUpdateAnswer(
        {
          ok: true,
          available: true,
          release: {
            ...release(1, '1.2.0', { announce: false, title: { en: '', es: '', de: '' }, notes: { en: '', es: '', de: '' } }),
            manifest: updates[1]!.manifest,
          },
        },
        1,
        'linux',
      );
      bridge.on('inspect_game_update', (args) => inspection((args.manifest as { revision: string }).revision, (args.season as number) === 1));
      installed[3] = ROOT;
      await store.checkNow();
      expect(store.getState(1).updateAvailable).toBe(true);
      expect(store.getState(3).phase).toBe('updated');
      expect(store.announcements()).toEqual([]);
    });

    it('keeps the list as it was when saving fails', async () => {
      await store.checkNow();
      bridge.fail('store.save', 'disk full');
      await expect(store.markAnnouncementSeen('1:linux:s1-1.2.0')).rejects.toThrow('disk full');
      expect(bridge.files.get(STORE_FILES.gameUpdates.name)?.get(SEEN_RELEASES_KEY)).toEqual(['3:linux:s3-4.0.1', 'not an id', 7]);
      expect(store.announcements()[0]?.unread).toBe(true);
    });

    it('reports nothing unread while the seen list could not be read', async () => {
      bridge.fail('store.load', 'unreadable', { times: 2 });
      await store.checkNow();
      expect(store.announcements().map((entry) => entry.unread)).toEqual([false]);
    });
  });

  it('polls at once, every five minutes and on window focus, until stopped', async () => {
    store.startPolling(() => busy);
    await settle();
    expect(fetches).toHaveLength(3);
    await clock.advance(POLL_INTERVAL_MS);
    await settle();
    expect(fetches).toHaveLength(6);
    await clock.advance(31_000);
    focus.dispatchEvent(new Event('focus'));
    await settle();
    expect(fetches).toHaveLength(9);

    store.stopPolling();
    await clock.advance(POLL_INTERVAL_MS);
    focus.dispatchEvent(new Event('focus'));
    await settle();
    expect(fetches).toHaveLength(9);
  });
});
