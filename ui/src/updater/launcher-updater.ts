// The launcher's self-update state. The shell subscribes to it, starts it after platform
// identification, forwards preference and activity changes, and disposes it at unload.
//
// One operation runs at a time (check, download or install). Automatic mode never acts on its
// own: it leaves wishes that the scheduler turns into steps only while the launcher is idle
// and the stored preference still says yes.

import type { Clock } from '../backend/clock';
import { backendEnvironment } from '../backend/environment';
import { errorText } from '../core/errors';
import { Emitter, type Listener, type Subscribable, type Unsubscribe } from '../core/store';
import { UI_VERSION } from '../config';
import { invoke as bridgeInvoke, listen as bridgeListen, type EventHandler, type Unlisten } from '../host/bridge';
import { msg } from '../i18n/i18n';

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
  /**
   * The offered version when it was installed before and rolled back because it did not start:
   * automatic updates leave it alone, a check the player asks for still offers it.
   */
  didNotStart: string | null;
  /** An English interface text shown instead of the phase text (translated where shown). */
  error: string | null;
}

export interface LauncherUpdaterDependencies {
  /** The shell's busy predicate: a game, download, game update, report or reply is active. */
  isBusy(): boolean;
  readPreference(): Promise<boolean>;
  invoke?: (cmd: string) => Promise<unknown>;
  listen?: (event: string, handler: EventHandler) => Promise<Unlisten>;
  /** Time and timers (the backend layer's clock unless a test hands in its own). */
  clock?: Clock;
  /** Where focus and visibility changes come from (the page's window and document by default). */
  focusTarget?: EventTarget | null;
  visibilityTarget?: Document | null;
}

export const DISCOVERY_INTERVAL_MS = 900_000;
/** A timer tick never lands exactly one interval after the check it follows. */
const TIMER_SLACK_MS = 60_000;

const PROGRESS_EVENT = 'launcher-update-progress';

export const TEXTS = {
  checkFailed: msg('Could not check for launcher updates. Please try again.'),
  downloadFailed: msg('Could not download the launcher update. Please try again.'),
  installFailed: msg('Could not install the launcher update. The launcher is still open. Please try again.'),
  busy: msg('Close the game and wait for downloads to finish before updating the launcher.'),
  preferenceUnreadable: msg('Could not read your update preference. Automatic updates are paused.'),
  confirmInAndroid: msg('Confirm the update in Android. If you cancelled, you can try again.'),
} as const;

const CODE_TEXTS: Readonly<Record<string, string>> = {
  UPDATER_DEV_MODE: msg('Launcher updates are disabled in development builds.'),
  UPDATER_NOT_CONFIGURED: msg('Launcher updates are not configured for this build.'),
  UPDATER_BUSY: TEXTS.busy,
  UPDATER_GAME_BUSY: TEXTS.busy,
  UPDATER_NO_UPDATE: msg('The launcher is up to date.'),
  UPDATER_NOT_DOWNLOADED: msg('Download the launcher update again before installing.'),
  UPDATER_UNSUPPORTED_PACKAGE: msg('Launcher updates require the official DEB or AppImage package on Linux.'),
  UPDATER_ANDROID_PERMISSION_REQUIRED: msg('Allow Varkhold Launcher to install updates in Android settings, then try again.'),
};

/** The text for a failed updater command: its code's own text, else the action's default. */
export function updaterErrorText(error: unknown, fallback: string): string {
  return CODE_TEXTS[errorText(error)] ?? fallback;
}

const VERSION_TEXT = /^\d+\.\d+\.\d+(?:-[0-9A-Za-z.-]+)?(?:\+[0-9A-Za-z.-]+)?$/;

/** A version text: at most 80 characters, three numbers, optional "-" and "+" suffixes. */
export function isVersionText(value: unknown): value is string {
  return typeof value === 'string' && value.length <= 80 && VERSION_TEXT.test(value);
}

interface UpdateInfo {
  version: string;
  development: boolean;
  configured: boolean;
  requiresSystemAuthorization: boolean;
  installationHandoff: boolean;
}

function parseInfo(value: unknown): UpdateInfo | null {
  if (typeof value !== 'object' || value === null || Array.isArray(value)) return null;
  const record = value as Record<string, unknown>;
  const optionalFlag = (key: string) => record[key] === undefined || typeof record[key] === 'boolean';
  if (
    !isVersionText(record.version) ||
    typeof record.development !== 'boolean' ||
    typeof record.configured !== 'boolean' ||
    !optionalFlag('requires_system_authorization') ||
    !optionalFlag('installation_handoff')
  ) {
    return null;
  }
  return {
    version: record.version,
    development: record.development,
    configured: record.configured,
    requiresSystemAuthorization: record.requires_system_authorization === true,
    installationHandoff: record.installation_handoff === true,
  };
}

interface Offer {
  version: string;
  /** This version was installed before and rolled back because it did not start. */
  didNotStart: boolean;
}

/** The answer of `check_launcher_update`: the offer, null for none, or undefined when malformed. */
function parseCheck(value: unknown): Offer | null | undefined {
  if (typeof value !== 'object' || value === null || Array.isArray(value)) return undefined;
  const { available, version, did_not_start: didNotStart } = value as Record<string, unknown>;
  if (typeof available !== 'boolean') return undefined;
  if (!available) return null;
  if (!isVersionText(version) || (didNotStart !== undefined && typeof didNotStart !== 'boolean')) return undefined;
  return { version, didNotStart: didNotStart === true };
}

type CheckKind = 'automatic' | 'discovery' | 'player';
type StepKind = 'automatic' | 'player';
type GateResult = 'pass' | 'busy' | 'closed';

const INITIAL_STATE: LauncherUpdateState = {
  phase: 'loading',
  currentVersion: UI_VERSION,
  development: undefined,
  automatic: undefined,
  requiresSystemAuthorization: false,
  percent: null,
  availableVersion: null,
  didNotStart: null,
  error: null,
};

export class LauncherUpdater implements Subscribable {
  readonly #emitter = new Emitter();
  #state: LauncherUpdateState = { ...INITIAL_STATE };
  #deps: Required<Pick<LauncherUpdaterDependencies, 'isBusy' | 'readPreference' | 'invoke' | 'listen' | 'clock'>> | null = null;
  #info: UpdateInfo | null = null;
  #dependencies: LauncherUpdaterDependencies | null = null;
  #pendingInfo: Promise<void> | null = null;
  #initialising = false;
  #initialised = false;
  #disposed = false;
  #running = false;
  #pendingCheck: Promise<void> | null = null;
  #wish = { check: false, download: false, install: false, discovery: false };
  /** An automatic installation the core refused while a game ran: tried again at the next refresh. */
  #installAfterRefresh = false;
  #lastCheckAt: number | null = null;
  #revision = 0;
  #unlistenProgress: Unlisten | null = null;
  #stopDiscovery: Array<() => void> = [];
  #scheduled = false;

  getState(): Readonly<LauncherUpdateState> {
    return this.#state;
  }

  subscribe(listener: Listener): Unsubscribe {
    return this.#emitter.subscribe(listener);
  }

  /** Reads what the core says about updating and the stored preference, then starts discovery. */
  async initialize(dependencies: LauncherUpdaterDependencies): Promise<void> {
    if (this.#initialising || this.#initialised || this.#disposed) return;
    this.#initialising = true;
    const deps = {
      isBusy: dependencies.isBusy,
      readPreference: dependencies.readPreference,
      invoke: dependencies.invoke ?? ((cmd: string) => bridgeInvoke(cmd)),
      listen: dependencies.listen ?? bridgeListen,
      clock: dependencies.clock ?? backendEnvironment().clock,
    };
    this.#deps = deps;
    const revision = this.#revision;
    const [info, preference] = await Promise.allSettled([deps.invoke('launcher_update_info'), deps.readPreference()]);
    if (this.#disposed) return;
    const patch: Partial<LauncherUpdateState> = {};
    if (revision === this.#revision) patch.automatic = preference.status === 'fulfilled' && preference.value === true;
    const parsed = info.status === 'fulfilled' ? parseInfo(info.value) : null;
    this.#initialised = true;
    this.#dependencies = dependencies;
    if (!parsed) {
      if (info.status === 'rejected') console.warn('Could not read the launcher update information:', info.reason);
      this.#set({ ...patch, phase: 'error', error: TEXTS.checkFailed });
      return;
    }
    const preferenceFailed = preference.status === 'rejected' && revision === this.#revision;
    this.#start(parsed, patch, preferenceFailed);
  }

  /** The core's update information is known: the phase it gives, then discovery and wishes. */
  #start(parsed: UpdateInfo, patch: Partial<LauncherUpdateState>, preferenceFailed: boolean): void {
    this.#info = parsed;
    this.#set({
      ...patch,
      currentVersion: parsed.version,
      development: parsed.development,
      requiresSystemAuthorization: parsed.requiresSystemAuthorization,
      phase: parsed.development ? 'development' : parsed.configured ? 'idle' : 'unconfigured',
      error: preferenceFailed ? TEXTS.preferenceUnreadable : null,
    });
    if (this.#state.automatic === true) this.#wish.check = true;
    else this.#wish.discovery = true;
    if (this.#enabled()) this.#startDiscovery(this.#dependencies!);
    this.#schedule();
  }

  /**
   * The information could not be read at start: "Check for updates" asks the core again, and
   * says so when that fails too. Concurrent presses share one request.
   */
  #retryInfo(): Promise<void> {
    this.#pendingInfo ??= (async () => {
      this.#set({ phase: 'checking', error: null });
      let parsed: UpdateInfo | null = null;
      try {
        parsed = parseInfo(await this.#deps!.invoke('launcher_update_info'));
      } catch (error) {
        console.warn('Could not read the launcher update information:', error);
      }
      if (this.#disposed) return;
      if (!parsed) {
        this.#set({ phase: 'error', error: TEXTS.checkFailed });
        return;
      }
      // A player's press, not an automatic wish: the preference keeps what it said.
      this.#start(parsed, {}, false);
      this.#wish.check = false;
      this.#wish.discovery = false;
    })().finally(() => {
      this.#pendingInfo = null;
    });
    return this.#pendingInfo;
  }

  /** The automatic-updates preference was saved with a new value. */
  preferenceChanged(enabled: boolean): void {
    if (this.#disposed) return;
    this.#revision += 1;
    this.#clearAutomaticWishes();
    const error = this.#state.error === TEXTS.preferenceUnreadable ? null : this.#state.error;
    this.#set({ automatic: enabled, error });
    if (enabled && !['ready', 'installed', 'downloading', 'installing'].includes(this.#state.phase)) this.#wish.check = true;
    this.#schedule();
  }

  /** Something that can keep the launcher busy changed; wished automatic steps may run now. */
  activityChanged(): void {
    this.#schedule();
  }

  /** The timer, focus or visibility asks whether a new release has appeared. */
  refreshDiscovery(): void {
    this.#refreshDiscovery(DISCOVERY_INTERVAL_MS);
  }

  /** "Check for updates". */
  async checkForUpdates(): Promise<void> {
    this.#clearAutomaticWishes();
    if (this.#initialised && this.#info === null && !this.#disposed) {
      await this.#retryInfo();
      if (this.#info === null) return;
    }
    return this.#check('player');
  }

  /** "Update launcher" / "Install update and restart": download when needed, then install. */
  async applyUpdate(): Promise<void> {
    this.#clearAutomaticWishes();
    if (this.#state.phase === 'available') await this.#download('player');
    if (this.#state.phase === 'ready') await this.#install('player');
  }

  /** Page unload: stop everything; a downloaded update that was not installed is discarded. */
  dispose(): void {
    if (this.#disposed) return;
    this.#disposed = true;
    this.#clearAutomaticWishes();
    this.#wish.discovery = false;
    this.#emitter.clear();
    this.#unlistenProgress?.();
    this.#unlistenProgress = null;
    for (const stop of this.#stopDiscovery.splice(0)) stop();
    if (!this.#running && this.#state.phase === 'ready') this.#discard();
  }

  // --- Internals --------------------------------------------------------------------------------

  #enabled(): boolean {
    return !this.#disposed && this.#initialised && this.#info !== null && !this.#info.development && this.#info.configured;
  }

  #busy(): boolean {
    return this.#deps?.isBusy() ?? false;
  }

  #set(patch: Partial<LauncherUpdateState>): void {
    if (this.#disposed) return;
    this.#state = { ...this.#state, ...patch };
    this.#emitter.notify();
  }

  #clearAutomaticWishes(): void {
    this.#wish.check = false;
    this.#wish.download = false;
    this.#wish.install = false;
    this.#installAfterRefresh = false;
  }

  #startDiscovery(dependencies: LauncherUpdaterDependencies): void {
    const clock = this.#deps!.clock;
    const timer = clock.setInterval(() => this.#refreshDiscovery(DISCOVERY_INTERVAL_MS - TIMER_SLACK_MS), DISCOVERY_INTERVAL_MS);
    this.#stopDiscovery.push(() => clock.clearInterval(timer));
    const focusTarget = dependencies.focusTarget === undefined ? (typeof window === 'undefined' ? null : window) : dependencies.focusTarget;
    const visibilityTarget =
      dependencies.visibilityTarget === undefined ? (typeof document === 'undefined' ? null : document) : dependencies.visibilityTarget;
    const onFocus = () => this.refreshDiscovery();
    const onVisibility = () => {
      if (visibilityTarget?.visibilityState === 'visible') this.refreshDiscovery();
    };
    if (focusTarget) {
      focusTarget.addEventListener('focus', onFocus);
      this.#stopDiscovery.push(() => focusTarget.removeEventListener('focus', onFocus));
    }
    if (visibilityTarget) {
      visibilityTarget.addEventListener('visibilitychange', onVisibility);
      this.#stopDiscovery.push(() => visibilityTarget.removeEventListener('visibilitychange', onVisibility));
    }
  }

  #refreshDiscovery(minimumGap: number): void {
    if (!this.#enabled() || this.#running) return;
    if (this.#installAfterRefresh && this.#state.phase === 'ready') {
      // The core refused an automatic installation because a game it started was running;
      // the page cannot see that game end, so each refresh (focus, visibility, timer) tries again.
      this.#installAfterRefresh = false;
      this.#wish.install = true;
      this.#schedule();
      return;
    }
    if (['ready', 'installed', 'downloading', 'installing'].includes(this.#state.phase)) return;
    const now = this.#deps!.clock.now();
    if (this.#lastCheckAt !== null && now - this.#lastCheckAt < minimumGap) return;
    this.#wish.discovery = true;
    this.#schedule();
  }

  /** Runs the most urgent wished step, at most once per turn of the event loop. */
  #schedule(): void {
    if (this.#scheduled || this.#disposed) return;
    this.#scheduled = true;
    void Promise.resolve().then(() => {
      this.#scheduled = false;
      if (!this.#enabled() || this.#running || this.#busy()) return;
      const { phase, automatic } = this.#state;
      if (automatic === true && phase === 'ready' && this.#wish.install) void this.#install('automatic');
      else if (automatic === true && phase === 'available' && this.#wish.download) void this.#download('automatic');
      else if (automatic === true && this.#wish.check && phase !== 'ready' && phase !== 'installed') void this.#check('automatic');
      else if (this.#wish.discovery) void this.#check('discovery');
    });
  }

  /**
   * Before an automatic step: the stored preference must still say yes and nothing may run.
   * "busy" means the step may be tried again later; "closed" means it is no longer wanted.
   */
  async #preferenceGate(): Promise<GateResult> {
    const revision = this.#revision;
    let enabled: boolean;
    try {
      enabled = (await this.#deps!.readPreference()) === true;
    } catch (error) {
      if (revision !== this.#revision) return 'closed';
      console.warn('Could not read the automatic-updates preference:', error);
      this.#clearAutomaticWishes();
      this.#set({ error: TEXTS.preferenceUnreadable });
      return 'closed';
    }
    if (revision !== this.#revision || this.#disposed) return 'closed';
    if (!enabled) {
      this.#clearAutomaticWishes();
      this.#set({ automatic: false });
      return 'closed';
    }
    if (this.#state.automatic !== true) return 'closed';
    return this.#busy() ? 'busy' : 'pass';
  }

  #check(kind: CheckKind): Promise<void> {
    if (this.#pendingCheck) return this.#pendingCheck;
    if (!this.#enabled() || this.#running) return Promise.resolve();
    const { phase } = this.#state;
    if (phase === 'ready' || phase === 'installed') return Promise.resolve();
    if (kind !== 'player' && this.#busy()) return Promise.resolve();
    if (kind === 'automatic' && this.#state.automatic !== true) return Promise.resolve();
    this.#wish.check = false;
    this.#wish.discovery = false;
    this.#lastCheckAt = this.#deps!.clock.now();
    this.#running = true;
    const revision = this.#revision;
    this.#set({
      phase: 'checking',
      percent: null,
      error: this.#state.error === TEXTS.preferenceUnreadable ? this.#state.error : null,
    });
    const run = async () => {
      try {
        const offered = parseCheck(await this.#deps!.invoke('check_launcher_update'));
        if (offered === undefined) throw new Error('The update check answered something unexpected.');
        if (offered === null) {
          this.#set({ phase: 'up-to-date', availableVersion: null, didNotStart: null });
        } else if (offered.didNotStart && kind !== 'player') {
          // Installing it again would only roll it back again: wait for a newer one or the player.
          this.#set({ phase: 'idle', availableVersion: null, didNotStart: offered.version });
        } else {
          this.#set({ phase: 'available', availableVersion: offered.version, didNotStart: offered.didNotStart ? offered.version : null });
          if (kind !== 'player' && this.#state.automatic === true && revision === this.#revision) this.#wish.download = true;
        }
      } catch (error) {
        console.warn('The launcher update check failed:', error);
        this.#set({ phase: 'error', error: updaterErrorText(error, TEXTS.checkFailed) });
      } finally {
        this.#running = false;
        this.#pendingCheck = null;
        this.#schedule();
      }
    };
    this.#pendingCheck = run();
    return this.#pendingCheck;
  }

  async #download(kind: StepKind): Promise<void> {
    if (!this.#enabled() || this.#running || this.#state.phase !== 'available') return;
    this.#running = true;
    const revision = this.#revision;
    let succeeded = false;
    // The launcher may have become busy, or the preference may have changed, while we waited.
    const mayProceed = async (): Promise<boolean> => {
      if (kind === 'automatic') {
        const gate = await this.#preferenceGate();
        if (gate === 'pass') return true;
        this.#wish.download = gate === 'busy' && this.#state.automatic === true && revision === this.#revision;
        return false;
      }
      if (!this.#busy()) return true;
      this.#set({ error: TEXTS.busy });
      return false;
    };
    try {
      if (!(await mayProceed())) return;
      this.#wish.download = false;
      this.#set({ phase: 'downloading', percent: null, error: null });
      this.#unlistenProgress = await this.#deps!.listen(PROGRESS_EVENT, (payload) => this.#onProgress(payload));
      if (this.#disposed) return;
      if (!(await mayProceed())) {
        this.#set({ phase: 'available', percent: null });
        return;
      }
      try {
        await this.#deps!.invoke('download_launcher_update');
        succeeded = true;
        this.#set({ phase: 'ready', percent: null });
        if (kind === 'automatic' && revision === this.#revision) this.#wish.install = true;
      } catch (error) {
        console.warn('The launcher update download failed:', error);
        this.#set({ phase: 'available', percent: null, error: updaterErrorText(error, TEXTS.downloadFailed) });
      }
    } finally {
      this.#unlistenProgress?.();
      this.#unlistenProgress = null;
      this.#running = false;
      if (this.#disposed && succeeded) this.#discard();
      this.#schedule();
    }
  }

  #onProgress(payload: unknown): void {
    if (this.#state.phase !== 'downloading' || typeof payload !== 'object' || payload === null) return;
    const event = payload as Record<string, unknown>;
    if (event.phase !== 'downloading') return;
    let percent: number | null = null;
    if (typeof event.percent === 'number' && Number.isFinite(event.percent)) percent = event.percent;
    else if (typeof event.total_bytes === 'number' && event.total_bytes > 0 && typeof event.downloaded_bytes === 'number') {
      percent = (event.downloaded_bytes / event.total_bytes) * 100;
    }
    if (percent === null || !Number.isFinite(percent)) return;
    this.#set({ percent: Math.min(100, Math.max(0, percent)) });
  }

  async #install(kind: StepKind): Promise<void> {
    if (!this.#enabled() || this.#running || this.#state.phase !== 'ready') return;
    this.#running = true;
    const revision = this.#revision;
    try {
      if (kind === 'automatic') {
        const gate = await this.#preferenceGate();
        if (gate !== 'pass') {
          this.#wish.install = gate === 'busy' && this.#state.automatic === true && revision === this.#revision;
          return;
        }
      } else if (this.#busy()) {
        this.#set({ error: TEXTS.busy });
        return;
      }
      this.#wish.install = false;
      this.#set({ phase: 'installing', error: null });
      try {
        await this.#deps!.invoke('install_launcher_update');
        // Where the operating system's installer finishes the job, the player still has to confirm.
        if (this.#info?.installationHandoff) this.#set({ phase: 'ready', error: TEXTS.confirmInAndroid });
        else this.#set({ phase: 'installed' });
      } catch (error) {
        console.warn('The launcher update installation failed:', error);
        const code = errorText(error);
        this.#set({
          phase: code === 'UPDATER_NOT_DOWNLOADED' ? 'available' : 'ready',
          error: updaterErrorText(error, TEXTS.installFailed),
        });
        const gameBusy = code === 'UPDATER_GAME_BUSY' || code === 'UPDATER_BUSY';
        if (kind === 'automatic' && gameBusy && this.#state.automatic === true && revision === this.#revision) {
          this.#installAfterRefresh = true;
        }
      }
    } finally {
      this.#running = false;
      this.#schedule();
    }
  }

  #discard(): void {
    void this.#deps?.invoke('discard_launcher_update').catch((error) => {
      console.warn('Could not discard the launcher update:', error);
    });
  }
}

export const launcherUpdater = new LauncherUpdater();

/** The launcher-update interlock: a launcher download or installation is running. */
export function launcherUpdateBusy(): boolean {
  const { phase } = launcherUpdater.getState();
  return phase === 'downloading' || phase === 'installing';
}
