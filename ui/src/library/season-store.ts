// Per-season download, installation and launch state. The shell subscribes to these stores,
// hands them the current user and asks them to refresh; the library work fills in the actions.

import { Emitter, type Listener, type Subscribable, type Unsubscribe } from '../core/store';
import type { UserRecord } from '../shell/user';
import { SEASONS, type SeasonNumber } from './seasons';

export type OfflinePhase =
  | 'idle'
  | 'checking'
  | 'authorizing'
  | 'downloading'
  | 'cancelling'
  | 'cancelled'
  | 'verifying'
  | 'installing'
  | 'launching'
  | 'error';

export interface OfflineState {
  /** undefined until looked up. */
  installed: boolean | undefined;
  phase: OfflinePhase;
  percent: number | null;
  canCancel: boolean;
  error: string | null;
  launchWarning: string | null;
}

/** Phases in which a season is at rest (nothing of it is in progress). */
export function isRestingPhase(phase: OfflinePhase): boolean {
  return phase === 'idle' || phase === 'error' || phase === 'cancelled';
}

export interface SeasonStore extends Subscribable {
  readonly season: SeasonNumber;
  getState(): Readonly<OfflineState>;
  setUser(user: UserRecord | null): void;
  /** Looks up whether the season is installed (skipped while an action or update runs). */
  refreshInstalled(): Promise<void>;
  /** The card's main action: download and install, or launch. */
  runAction(): Promise<void>;
  cancelDownload(): Promise<void>;
}

let actionRunning = false;
let actionGuard: () => boolean = () => false;

/** True while a download, installation or launch of any season is in progress. */
export function seasonActionRunning(): boolean {
  return actionRunning;
}

/** Installed by the shell once the platform is known: while it holds, season actions are refused. */
export function setSeasonActionGuard(guard: () => boolean): void {
  actionGuard = guard;
}

export function seasonActionRefused(): boolean {
  return actionGuard();
}

class PlaceholderSeasonStore implements SeasonStore {
  readonly #emitter = new Emitter();
  #state: OfflineState = { installed: undefined, phase: 'idle', percent: null, canCancel: false, error: null, launchWarning: null };
  #userId: string | null = null;
  #userGeneration = 0;

  constructor(readonly season: SeasonNumber) {}

  getState(): Readonly<OfflineState> {
    return this.#state;
  }

  subscribe(listener: Listener): Unsubscribe {
    return this.#emitter.subscribe(listener);
  }

  setUser(user: UserRecord | null): void {
    const id = user?.id ?? null;
    if (id === this.#userId) return;
    this.#userId = id;
    this.#userGeneration += 1;
  }

  async refreshInstalled(): Promise<void> {}

  async runAction(): Promise<void> {
    if (actionRunning || seasonActionRefused()) return;
  }

  async cancelDownload(): Promise<void> {}
}

export const seasonStores: Readonly<Record<SeasonNumber, SeasonStore>> = Object.freeze({
  1: new PlaceholderSeasonStore(1),
  2: new PlaceholderSeasonStore(2),
  3: new PlaceholderSeasonStore(3),
});

export function allSeasonStores(): SeasonStore[] {
  return SEASONS.map((season) => seasonStores[season]);
}

/** Marks the single season action as running (used by the stores' action). */
export function setSeasonActionRunning(running: boolean): void {
  actionRunning = running;
}
