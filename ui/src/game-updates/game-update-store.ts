/**
 * Game updates of installed seasons: one `GameUpdateState` per season, the checks that fill
 * it, applying an update, and the release announcements of the notification centre.
 *
 * What other areas call (all on the shared instance `gameUpdates`):
 *
 * - `getState(season)`: the season's state; `subscribe(listener)` for every change.
 * - `setUser(user)`: the current user (guest: null). A change clears the inspection cache and,
 *   once polling runs, starts a forced check.
 * - `checkNow({ force })`: a check of seasons 1 to 3; joins a running check, does nothing while
 *   an update is applied or the busy predicate holds, and (unless forced) within 30 seconds
 *   of the last one. The library calls it on every render.
 * - `startPolling(isBusy)` once the platform is known (an immediate check, one every five
 *   minutes and one on every window focus); `stopPolling()` at page unload.
 * - `isApplying()`: the game-update interlock. `apply(season)`: the card's button while an
 *   update is offered (see `update-panel.ts` for the label and click rules).
 * - `announcements()` and `markAnnouncementSeen(id)`: for the notification centre.
 *
 * The season card's update panel and the main button's update labels are in `update-panel.ts`.
 */

import { Emitter, type Listener, type Subscribable, type Unsubscribe } from '../core/store';
import { invoke, listen } from '../host/bridge';
import { msg } from '../i18n/i18n';
import { SEASONS, type SeasonNumber } from '../library/seasons';
import { TransferRate, type TransferReading } from '../library/transfer-rate';
import type { UserRecord } from '../context/user';
import {
  parseApplyOutcome,
  parseInspection,
  type LanguageTexts,
  type PublishedUpdate,
  type ReleaseRecord,
  type UpdatePlatform,
} from './release';
import { announcementId, SeenReleases } from './seen-releases';
import { defaultSources, type UpdateSources } from './update-sources';

export type { UpdatePlatform, ReleaseRecord } from './release';

export type GameUpdatePhase = 'idle' | 'checking' | 'available' | 'updated' | 'updating' | 'error';

export interface GameUpdateState {
  season: SeasonNumber;
  /** The update platform once known. */
  platform: UpdatePlatform | null;
  phase: GameUpdatePhase;
  /** undefined until looked up. */
  installed: boolean | undefined;
  release: ReleaseRecord | null;
  updateAvailable: boolean;
  changedFiles: number;
  downloadBytes: number;
  /** Progress of an apply, 0 to 100, or null. */
  percent: number | null;
  /** Speed and time left while an apply downloads, once there is enough data to tell; else null. */
  transfer: TransferReading | null;
  /** Sanitized error text (a core code stays as it is; the panel turns it into words). */
  error: string | null;
  /** The error came from applying the update (not from a check): the button offers "Retry update". */
  failedUpdate: boolean;
}

export interface GameUpdateAnnouncement {
  /** season:platform:release id */
  id: string;
  season: SeasonNumber;
  title: LanguageTexts;
  unread: boolean;
}

export const RECOVERY_REQUIRED = 'GAME_UPDATE_RECOVERY_REQUIRED';
export const GAME_RUNNING = 'GAME_UPDATE_GAME_RUNNING';
const WEB_UPDATES = msg('Online games are updated when you reopen them.');
const NOT_INSTALLED_HERE = msg('The game is no longer installed in this folder.');
const NO_LONGER_AVAILABLE = msg('This game update is no longer available.');
const BLOCKED = msg('Close the game and wait for other downloads before updating.');
const UPDATE_FAILED = msg('Could not update the game.');

export const CHECK_THROTTLE_MS = 30_000;
export const POLL_INTERVAL_MS = 300_000;

function initialState(season: SeasonNumber): GameUpdateState {
  return {
    season,
    platform: null,
    phase: 'idle',
    installed: undefined,
    release: null,
    updateAvailable: false,
    changedFiles: 0,
    downloadBytes: 0,
    percent: null,
    transfer: null,
    error: null,
    failedUpdate: false,
  };
}

interface CacheEntry {
  key: string;
  updateAvailable: boolean;
  changedFiles: number;
  downloadBytes: number;
}

/** A check step's result no longer applies: the user changed, an apply started or the busy predicate holds. */
class Superseded extends Error {}

export class GameUpdates implements Subscribable {
  readonly #emitter = new Emitter();
  readonly #sources: UpdateSources;
  readonly #seen = new SeenReleases();
  #states: Record<SeasonNumber, GameUpdateState> = { 1: initialState(1), 2: initialState(2), 3: initialState(3) };
  #userId: string | null = null;
  #userGeneration = 0;
  /** Per season: the installation folder and revision last inspected, joined by NUL. */
  #cache = new Map<SeasonNumber, CacheEntry>();
  #lastCheckStart: number | null = null;
  #running: Promise<void> | null = null;
  #applying = false;
  #isBusy: () => boolean = () => false;
  #polling: { stop(): void } | null = null;

  constructor(sources: Partial<UpdateSources> = {}) {
    this.#sources = { ...defaultSources(), ...sources };
  }

  getState(season: SeasonNumber): Readonly<GameUpdateState> {
    return this.#states[season];
  }

  subscribe(listener: Listener): Unsubscribe {
    return this.#emitter.subscribe(listener);
  }

  setUser(user: UserRecord | null): void {
    const id = user?.id ?? null;
    if (id === this.#userId) return;
    this.#userId = id;
    this.#userGeneration += 1;
    this.#cache.clear();
    // A check that is running now notices the change and starts the forced one itself.
    if (this.#polling && !this.#running) void this.checkNow({ force: true });
  }

  /** True while an update of a season is being applied (the game-update interlock). */
  isApplying(): boolean {
    return this.#applying;
  }

  // --- Check -----------------------------------------------------------------------------------

  checkNow(options: { force?: boolean } = {}): Promise<void> {
    if (this.#running) return this.#running;
    if (this.#applying || this.#isBusy()) return Promise.resolve();
    const generation = this.#userGeneration;
    const run = this.#check(options.force === true, generation).finally(() => {
      if (this.#running === run) this.#running = null;
      // The player signed in or out while this check ran: look again for the new user.
      if (this.#polling && this.#userGeneration !== generation && !this.#applying && !this.#isBusy()) {
        void this.checkNow({ force: true });
      }
    });
    this.#running = run;
    return run;
  }

  async #check(force: boolean, generation: number): Promise<void> {
    await this.#seen.load();
    this.#emitter.notify();
    if (!force && this.#lastCheckStart !== null && this.#sources.clock.now() - this.#lastCheckStart < CHECK_THROTTLE_MS) return;
    this.#lastCheckStart = this.#sources.clock.now();

    let platform: UpdatePlatform;
    try {
      platform = await this.#sources.updatePlatform();
    } catch {
      return;
    }
    for (const season of SEASONS) {
      if (this.#applying || this.#isBusy() || this.#userGeneration !== generation) break;
      await this.#checkSeason(season, platform, generation, force);
    }
  }

  async #checkSeason(season: SeasonNumber, platform: UpdatePlatform, generation: number, force: boolean): Promise<void> {
    const before = this.#states[season];
    this.#set(season, { phase: 'checking', error: null });
    // After every wait: does this result still belong to this check?
    const current = () => {
      if (this.#userGeneration !== generation || this.#applying || this.#isBusy()) throw new Superseded();
    };
    try {
      const published = await this.#sources.fetchUpdate(season, platform, this.#userId, () => this.#userGeneration !== generation);
      current();
      if (!published) {
        this.#cache.delete(season);
        this.#set(season, { platform, phase: 'idle', release: null, updateAvailable: false, changedFiles: 0, downloadBytes: 0 });
        return;
      }
      const { release, manifest } = published;
      if (platform === 'web' || !manifest) {
        this.#set(season, { platform, phase: 'idle', release, updateAvailable: false, changedFiles: 0, downloadBytes: 0 });
        return;
      }
      const folder = await this.#sources.findInstallation(season);
      current();
      if (folder === null) {
        this.#set(season, { platform, phase: 'idle', installed: false, release, updateAvailable: false, changedFiles: 0, downloadBytes: 0 });
        return;
      }
      const key = `${folder}\u0000${release.revision}`;
      const cached = this.#cache.get(season);
      if (!force && cached?.key === key) {
        this.#set(season, {
          platform,
          installed: true,
          release,
          phase: cached.updateAvailable ? 'available' : 'updated',
          updateAvailable: cached.updateAvailable,
          changedFiles: cached.changedFiles,
          downloadBytes: cached.downloadBytes,
        });
        return;
      }
      this.#set(season, { platform, installed: true, release });
      const answer = await invoke('inspect_game_update', { installationRoot: folder, season, manifest });
      current();
      const inspection = parseInspection(answer, release);
      this.#cache.set(season, {
        key,
        updateAvailable: inspection.available,
        changedFiles: inspection.changed_files,
        downloadBytes: inspection.download_bytes,
      });
      this.#set(season, {
        phase: inspection.available ? 'available' : 'updated',
        updateAvailable: inspection.available,
        changedFiles: inspection.changed_files,
        downloadBytes: inspection.download_bytes,
        percent: null,
      });
    } catch (error) {
      if (error instanceof Superseded || this.#userGeneration !== generation) {
        // Left for the next check; an apply that took the season over owns its phase now.
        if (this.#states[season].phase === 'checking') this.#set(season, { phase: before.phase, error: before.error, failedUpdate: before.failedUpdate });
        return;
      }
      const text = this.#sources.sanitize(error, UPDATE_FAILED);
      this.#set(season, text === RECOVERY_REQUIRED ? { phase: 'error', error: text, updateAvailable: true } : { phase: 'error', error: text });
    }
  }

  // --- Apply -----------------------------------------------------------------------------------

  async apply(season: SeasonNumber): Promise<void> {
    if (this.#applying || this.#isBusy() || !this.#states[season].updateAvailable) return;
    this.#applying = true;
    const generation = this.#userGeneration;
    this.#set(season, { phase: 'updating', percent: null, transfer: null, error: null });
    let unlisten: (() => void) | null = null;
    try {
      // An inspection the core is running holds the games the update needs, and the core
      // refuses the update meanwhile: let a running check end first (it stops at its next step).
      await this.#running?.catch(() => undefined);
      const platform = this.#states[season].platform;
      if (platform === 'web') throw new Error(WEB_UPDATES);
      const folder = await this.#sources.findInstallation(season);
      if (folder === null) throw new Error(NOT_INSTALLED_HERE);
      const resolvedPlatform = platform ?? (await this.#sources.updatePlatform());
      if (resolvedPlatform === 'web') throw new Error(WEB_UPDATES);
      const published: PublishedUpdate | null = await this.#sources.fetchUpdate(
        season,
        resolvedPlatform,
        this.#userId,
        () => this.#userGeneration !== generation,
      );
      if (!published?.manifest) throw new Error(NO_LONGER_AVAILABLE);
      const { release, manifest } = published;
      const stillAllowed = () => {
        if (this.#userGeneration !== generation || this.#isBusy()) throw new Error(BLOCKED);
      };
      stillAllowed();

      const operationId = this.#sources.randomId();
      const rate = new TransferRate(() => this.#sources.clock.now());
      unlisten = await listen('game-update-progress', (payload) => {
        if (typeof payload !== 'object' || payload === null) return;
        const event = payload as { operation_id?: unknown; phase?: unknown; downloaded_bytes?: unknown; total_bytes?: unknown; percent?: unknown };
        if (event.operation_id !== operationId) return;
        const { percent } = event;
        const value = typeof percent === 'number' && Number.isFinite(percent) ? Math.min(100, Math.max(0, percent)) : null;
        // Speed and time left only while files arrive; the total is 0 when nothing is to be downloaded.
        let transfer: TransferReading | null = null;
        if (event.phase === 'downloading' && typeof event.downloaded_bytes === 'number' && typeof event.total_bytes === 'number') {
          rate.sample(event.downloaded_bytes, event.total_bytes);
          transfer = rate.reading();
        }
        if (this.#states[season].phase === 'updating') this.#set(season, { percent: value, transfer });
      });
      stillAllowed();

      const answer = await invoke('apply_game_update', { installationRoot: folder, season, manifest, operationId });
      const outcome = parseApplyOutcome(answer, release);

      this.#set(season, { release });
      if (release.announce !== false) {
        await this.markAnnouncementSeen(announcementId(season, resolvedPlatform, release.release_id)).catch(() => undefined);
      }
      this.#cache.set(season, { key: `${folder}\u0000${outcome.revision}`, updateAvailable: false, changedFiles: 0, downloadBytes: 0 });
      this.#set(season, {
        platform: resolvedPlatform,
        phase: 'updated',
        installed: true,
        updateAvailable: false,
        changedFiles: 0,
        downloadBytes: 0,
        percent: 100,
        transfer: null,
        error: null,
      });
    } catch (error) {
      this.#set(season, { phase: 'error', percent: null, transfer: null, error: this.#sources.sanitize(error, UPDATE_FAILED), failedUpdate: true });
    } finally {
      unlisten?.();
      this.#applying = false;
      this.#emitter.notify();
    }
  }

  // --- Polling ---------------------------------------------------------------------------------

  /** Starts polling once: an immediate check, then every five minutes and on window focus. */
  startPolling(isBusy: () => boolean): void {
    if (this.#polling) return;
    this.#isBusy = isBusy;
    const { clock, focusTarget } = this.#sources;
    const tick = () => void this.checkNow();
    const timer = clock.setInterval(tick, POLL_INTERVAL_MS);
    focusTarget?.addEventListener('focus', tick);
    this.#polling = {
      stop: () => {
        clock.clearInterval(timer);
        focusTarget?.removeEventListener('focus', tick);
      },
    };
    tick();
  }

  stopPolling(): void {
    this.#polling?.stop();
    this.#polling = null;
  }

  // --- Announcements ---------------------------------------------------------------------------

  /** The release announcements the notification centre lists, in season order. */
  announcements(): GameUpdateAnnouncement[] {
    const list: GameUpdateAnnouncement[] = [];
    for (const season of SEASONS) {
      const state = this.#states[season];
      const { platform, release } = state;
      if (!platform || !release || release.announce === false) continue;
      const id = announcementId(season, platform, release.release_id);
      const unread = this.#seen.loaded && !this.#seen.has(id);
      if (listed(state, unread)) list.push({ id, season, title: release.title, unread });
    }
    return list;
  }

  /** Marks an announcement seen and saves the list; rejects when the list could not be saved. */
  async markAnnouncementSeen(id: string): Promise<void> {
    try {
      await this.#seen.markSeen(id, () => this.announcements().some((entry) => entry.id === id));
    } finally {
      this.#emitter.notify();
    }
  }

  // --- Internals -------------------------------------------------------------------------------

  #set(season: SeasonNumber, change: Partial<GameUpdateState>): void {
    // Only an apply's failure says so; every other change of phase ends that.
    const failed = change.phase !== undefined && change.failedUpdate === undefined ? { failedUpdate: false } : {};
    this.#states = { ...this.#states, [season]: { ...this.#states[season], ...change, ...failed } };
    this.#emitter.notify();
  }
}

/**
 * Whether a season's announcement is listed: an installed local season while its update is
 * available and not yet applied (read or not); online play, or a season not installed, only
 * while unread.
 */
function listed(state: GameUpdateState, unread: boolean): boolean {
  if (state.platform === 'web') return unread;
  if (state.phase === 'updated') return false;
  if (!state.updateAvailable && (state.installed === true || state.phase === 'checking')) return false;
  if (state.installed === true) return true;
  return unread;
}

export const gameUpdates = new GameUpdates();
