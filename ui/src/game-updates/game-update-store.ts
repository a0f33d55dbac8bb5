// Game updates of installed seasons. The shell subscribes to this store, hands it the
// current user, starts its polling after platform identification and stops it at unload.
// Checking, applying and announcements arrive with the game-update work.

import { Emitter, type Listener, type Subscribable, type Unsubscribe } from '../core/store';
import type { SeasonNumber } from '../library/seasons';
import type { UserRecord } from '../shell/user';

export type GameUpdatePhase = 'idle' | 'checking' | 'available' | 'updated' | 'updating' | 'error';
export type UpdatePlatform = 'windows' | 'linux' | 'macos' | 'web';

export interface GameUpdateState {
  season: SeasonNumber;
  platform: UpdatePlatform | null;
  phase: GameUpdatePhase;
  installed: boolean | undefined;
  release: unknown;
  updateAvailable: boolean;
  changedFiles: number;
  downloadBytes: number;
  percent: number | null;
  error: string | null;
}

export interface GameUpdateAnnouncement {
  id: string;
  season: SeasonNumber;
  title: Readonly<Record<'en' | 'es' | 'de', string>>;
}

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
    error: null,
  };
}

export class GameUpdates implements Subscribable {
  readonly #emitter = new Emitter();
  readonly #states: Record<SeasonNumber, GameUpdateState> = { 1: initialState(1), 2: initialState(2), 3: initialState(3) };
  #applying = false;
  #userId: string | null = null;

  getState(season: SeasonNumber): Readonly<GameUpdateState> {
    return this.#states[season];
  }

  subscribe(listener: Listener): Unsubscribe {
    return this.#emitter.subscribe(listener);
  }

  setUser(user: UserRecord | null): void {
    this.#userId = user?.id ?? null;
  }

  /** True while an update of a season is being applied (the game-update interlock). */
  isApplying(): boolean {
    return this.#applying;
  }

  async checkNow(_options: { force?: boolean } = {}): Promise<void> {}

  async apply(_season: SeasonNumber): Promise<void> {}

  startPolling(_isBusy: () => boolean): void {}

  stopPolling(): void {}

  announcements(): GameUpdateAnnouncement[] {
    return [];
  }

  async markAnnouncementSeen(_id: string): Promise<void> {}
}

export const gameUpdates = new GameUpdates();
