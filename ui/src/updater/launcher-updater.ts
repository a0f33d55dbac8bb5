// The launcher's self-update state. The shell subscribes to it, starts it after platform
// identification, forwards preference and activity changes, and disposes it at unload.
// The update policy (checks, automatic download and installation) arrives with the
// launcher-update work; until then the store only learns the running version.

import { Emitter, type Listener, type Subscribable, type Unsubscribe } from '../core/store';
import { UI_VERSION } from '../config';
import { invoke } from '../host/bridge';

export type LauncherUpdatePhase =
  | 'loading'
  | 'development'
  | 'unconfigured'
  | 'idle'
  | 'checking'
  | 'up-to-date'
  | 'available'
  | 'downloading'
  | 'ready'
  | 'installing'
  | 'installed'
  | 'error';

export interface LauncherUpdateState {
  phase: LauncherUpdatePhase;
  currentVersion: string;
  development: boolean | undefined;
  automatic: boolean | undefined;
  requiresSystemAuthorization: boolean;
  percent: number | null;
  availableVersion: string | null;
  error: string | null;
}

export interface LauncherUpdaterDependencies {
  /** The shell's busy predicate: a game, download, game update, report or reply is active. */
  isBusy(): boolean;
  readPreference(): Promise<boolean>;
}

const VERSION_TEXT = /^\d+\.\d+\.\d+(?:-[0-9A-Za-z.-]+)?(?:\+[0-9A-Za-z.-]+)?$/;

/** A version text: at most 80 characters, three numbers, optional "-" and "+" suffixes. */
export function isVersionText(value: unknown): value is string {
  return typeof value === 'string' && value.length <= 80 && VERSION_TEXT.test(value);
}

export class LauncherUpdater implements Subscribable {
  readonly #emitter = new Emitter();
  #state: LauncherUpdateState = {
    phase: 'loading',
    currentVersion: UI_VERSION,
    development: undefined,
    automatic: undefined,
    requiresSystemAuthorization: false,
    percent: null,
    availableVersion: null,
    error: null,
  };
  #dependencies: LauncherUpdaterDependencies | null = null;
  #initialised = false;
  #disposed = false;

  getState(): Readonly<LauncherUpdateState> {
    return this.#state;
  }

  subscribe(listener: Listener): Unsubscribe {
    return this.#emitter.subscribe(listener);
  }

  async initialize(dependencies: LauncherUpdaterDependencies): Promise<void> {
    if (this.#initialised || this.#disposed) return;
    this.#initialised = true;
    this.#dependencies = dependencies;
    const [info, preference] = await Promise.allSettled([invoke('launcher_update_info'), dependencies.readPreference()]);
    if (this.#disposed) return;
    const automatic = preference.status === 'fulfilled' && preference.value === true;
    const record = info.status === 'fulfilled' ? (info.value as Record<string, unknown> | null) : null;
    if (
      !record ||
      !isVersionText(record.version) ||
      typeof record.development !== 'boolean' ||
      typeof record.configured !== 'boolean' ||
      (record.requires_system_authorization !== undefined && typeof record.requires_system_authorization !== 'boolean')
    ) {
      this.#set({ automatic, phase: 'error', error: 'Could not check for launcher updates. Please try again.' });
      return;
    }
    this.#set({
      automatic,
      currentVersion: record.version,
      development: record.development,
      requiresSystemAuthorization: record.requires_system_authorization === true,
      phase: record.development ? 'development' : record.configured ? 'idle' : 'unconfigured',
      error: preference.status === 'rejected' ? 'Could not read your update preference. Automatic updates are paused.' : null,
    });
  }

  /** The automatic-updates preference was saved with a new value. */
  preferenceChanged(enabled: boolean): void {
    if (this.#disposed) return;
    const error = this.#state.error === 'Could not read your update preference. Automatic updates are paused.' ? null : this.#state.error;
    this.#set({ automatic: enabled, error });
  }

  /** Something that can keep the launcher busy changed; automatic steps may run now. */
  activityChanged(): void {}

  refreshDiscovery(): void {}

  async checkForUpdates(): Promise<void> {}

  async applyUpdate(): Promise<void> {}

  dispose(): void {
    this.#disposed = true;
    this.#emitter.clear();
  }

  #set(patch: Partial<LauncherUpdateState>): void {
    this.#state = { ...this.#state, ...patch };
    this.#emitter.notify();
  }
}

export const launcherUpdater = new LauncherUpdater();

/** The launcher-update interlock: a launcher download or installation is running. */
export function launcherUpdateBusy(): boolean {
  const { phase } = launcherUpdater.getState();
  return phase === 'downloading' || phase === 'installing';
}
