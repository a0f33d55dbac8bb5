// Per-season download, installation and launch state. The shell subscribes to these stores,
// hands them the current user and asks them to refresh; the library card runs their action.

import { sanitizeErrorText } from '../backend/sanitize';
import { errorText } from '../core/errors';
import { Emitter, type Listener, type Subscribable, type Unsubscribe } from '../core/store';
import { invoke, listen, type Unlisten } from '../host/bridge';
import { msg } from '../i18n/i18n';
import type { UserRecord } from '../context/user';
import { DETAILS_TEXT, detailsRequestBody, usableDetails, type DetailsResult } from './download-details';
import { downloadPlatform, type DownloadPlatform } from './download-platform';
import { effectiveInstallRoot, findInstallation } from './installation';
import { launchSeason } from './launch';
import { confirmSession as confirmBackendSession, requestDownloadDetails } from './library-backend';
import { SEASONS, type SeasonNumber } from './seasons';
import { TransferRate, type TransferReading } from './transfer-rate';

export type OfflinePhase =
  | 'idle'
  | 'checking'
  | 'authorizing'
  | 'downloading'
  | 'cancelling'
  | 'pausing'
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
  /** Speed and time left while downloading, once there is enough data to tell; else null. */
  transfer: TransferReading | null;
  /** While downloading: the connection broke and the core is reconnecting. */
  reconnecting: boolean;
  /** How much of the archive a paused or broken download kept for the next one (whole percent), or null. */
  keptPercent: number | null;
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
  /** Stops the download but keeps what arrived, so the next action resumes it. */
  pauseDownload(): Promise<void>;
}

export const CANCEL_FAILED = msg('Could not cancel download. Please try again.');
export const PAUSE_FAILED = msg('Could not pause download. Please try again.');
export const SIGN_IN_BEFORE_INSTALLING = msg('Please sign in before installing.');
const DOWNLOAD_CANCELLED = 'DOWNLOAD_CANCELLED';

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

/** The download in progress: its id, whether the player asked to cancel or pause, and that request. */
interface DownloadOperation {
  readonly id: string;
  cancelRequested: boolean;
  pauseRequested: boolean;
  pendingCancel: Promise<void> | null;
}

interface DownloadProgress {
  operation_id?: unknown;
  downloaded_bytes?: unknown;
  total_bytes?: unknown;
  percent?: unknown;
  reconnecting?: unknown;
}

/** The whole percent of an archive that a paused or broken download kept, from the core's answer. */
export function keptPercent(answer: unknown): number | null {
  if (typeof answer !== 'object' || answer === null) return null;
  const { kept_bytes: kept, total_bytes: total } = answer as { kept_bytes?: unknown; total_bytes?: unknown };
  const keptBytes = finiteNumber(kept);
  const totalBytes = finiteNumber(total);
  if (keptBytes === null || totalBytes === null || totalBytes <= 0 || keptBytes <= 0) return null;
  return Math.min(99, Math.floor((keptBytes / totalBytes) * 100));
}

interface InstallProgress {
  operation_id?: unknown;
  phase?: unknown;
  percent?: unknown;
}

function finiteNumber(value: unknown): number | null {
  return typeof value === 'number' && Number.isFinite(value) ? value : null;
}

function clampPercent(value: number): number {
  return Math.min(100, Math.max(0, value));
}

/** The total of a download event: its own, or the download details' size when it has none. */
function downloadTotal(event: DownloadProgress, fileSizeBytes: number | null): number | null {
  return finiteNumber(event.total_bytes) ?? fileSizeBytes;
}

/** The percent of a download event: its own, or computed from the bytes when it has none. */
export function downloadPercent(event: DownloadProgress, fileSizeBytes: number | null): number | null {
  const percent = finiteNumber(event.percent);
  if (percent !== null) return clampPercent(percent);
  const downloaded = finiteNumber(event.downloaded_bytes);
  const total = downloadTotal(event, fileSizeBytes);
  if (downloaded === null || total === null || total <= 0) return null;
  return clampPercent((downloaded / total) * 100);
}

/** Thrown when the player behind an action changed; shown as the session-changed text. */
class SessionChanged extends Error {
  constructor() {
    super(DETAILS_TEXT.sessionChanged);
  }
}

const INITIAL_STATE: OfflineState = {
  installed: undefined,
  phase: 'idle',
  percent: null,
  canCancel: false,
  error: null,
  launchWarning: null,
  transfer: null,
  reconnecting: false,
  keptPercent: null,
};

export class OfflineSeasonStore implements SeasonStore {
  readonly #emitter = new Emitter();
  #state: OfflineState = { ...INITIAL_STATE };
  #userId: string | null = null;
  #userGeneration = 0;
  #checkGeneration = 0;
  /** The error shown came from an installation lookup (not from an action). */
  #refreshFailed = false;
  #operation: DownloadOperation | null = null;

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

  #set(change: Partial<OfflineState>): void {
    this.#state = { ...this.#state, ...change };
    this.#emitter.notify();
  }

  async refreshInstalled(): Promise<void> {
    if (actionRunning || seasonActionRefused()) return;
    const generation = ++this.#checkGeneration;
    if (this.#state.installed === undefined && this.#state.phase !== 'error') this.#set({ phase: 'checking' });
    try {
      await downloadPlatform();
      const { installed } = await findInstallation(this.season);
      const kept = installed ? null : await this.#keptPercent();
      if (generation !== this.#checkGeneration) return;
      if (this.#refreshFailed && this.#state.phase === 'error') {
        // The lookup works again: its earlier failure no longer describes the card.
        this.#set({ installed, keptPercent: kept, phase: 'idle', error: null });
      } else {
        this.#set({ installed, keptPercent: kept, phase: this.#state.phase === 'checking' ? 'idle' : this.#state.phase });
      }
      this.#refreshFailed = false;
    } catch (error) {
      if (generation !== this.#checkGeneration) return;
      this.#refreshFailed = true;
      this.#set({ installed: undefined, phase: 'error', error: sanitizeErrorText(error), percent: null, canCancel: false });
    }
  }

  /** What an earlier download of this season kept; a core that cannot tell counts as nothing kept. */
  async #keptPercent(): Promise<number | null> {
    try {
      return keptPercent(await invoke('kept_game_download', { season: this.season }));
    } catch {
      return null;
    }
  }

  async runAction(): Promise<void> {
    if (actionRunning || seasonActionRefused()) return;
    actionRunning = true;
    // A refresh that was under way when the action began must not overwrite what it finds.
    this.#checkGeneration += 1;
    this.#refreshFailed = false;
    const unlisteners: Unlisten[] = [];
    try {
      await this.#action(unlisteners);
    } catch (error) {
      this.#state = { ...this.#state, phase: 'error', error: sanitizeErrorText(error), percent: null, canCancel: false, transfer: null, reconnecting: false };
      // A broken download keeps its bytes in the core: the card offers to resume.
      if (this.#state.installed === false) this.#state = { ...this.#state, keptPercent: await this.#keptPercent() };
    } finally {
      for (const unlisten of unlisteners) unlisten();
      this.#operation = null;
      actionRunning = false;
      this.#emitter.notify();
    }
  }

  async #action(unlisteners: Unlisten[]): Promise<void> {
    const season = this.season;
    const userId = this.#userId;
    const userGeneration = this.#userGeneration;
    const checkUser = () => {
      if (this.#userId !== userId || this.#userGeneration !== userGeneration) throw new SessionChanged();
    };
    // A guest has no session to confirm; a signed-in player's must still be theirs.
    const confirmSession = async (withoutSession: string) => {
      if (userId !== null) await confirmBackendSession(userId, withoutSession);
    };
    const requestDetails = (platform: DownloadPlatform): Promise<DetailsResult> =>
      requestDownloadDetails(detailsRequestBody(season, platform), userId);

    this.#set({
      phase: this.#state.installed === true ? 'launching' : 'checking',
      percent: null,
      canCancel: false,
      error: null,
      launchWarning: null,
    });
    const platform = await downloadPlatform();
    checkUser();
    const installation = await findInstallation(season);
    this.#set({ installed: installation.installed });

    if (installation.installed && installation.root !== null) {
      this.#set({ phase: 'launching' });
      const warning = await launchSeason(installation.root, season);
      this.#set({ installed: true, phase: 'idle', launchWarning: warning });
      return;
    }

    // Download: authorise, then fetch the archive with progress.
    this.#set({ phase: 'authorizing' });
    await confirmSession(DETAILS_TEXT.sessionChanged);
    const first = await requestDetails(platform);
    checkUser();
    const details = usableDetails(first, platform, { needUrl: true });

    const operation: DownloadOperation = { id: crypto.randomUUID(), cancelRequested: false, pauseRequested: false, pendingCancel: null };
    const rate = new TransferRate();
    unlisteners.push(
      await listen('game-download-progress', (payload) => {
        const event = (payload ?? {}) as DownloadProgress;
        if (event.operation_id !== operation.id || this.#state.phase !== 'downloading') return;
        const percent = downloadPercent(event, details.fileSizeBytes);
        if (percent === 100) {
          this.#set({ phase: 'verifying', percent: null, canCancel: false, transfer: null });
          return;
        }
        if (event.reconnecting === true) {
          this.#set({ percent, canCancel: true, reconnecting: true, transfer: null });
          return;
        }
        const downloaded = finiteNumber(event.downloaded_bytes);
        if (downloaded !== null) rate.sample(downloaded, downloadTotal(event, details.fileSizeBytes));
        this.#set({ percent, canCancel: true, transfer: rate.reading(), reconnecting: false });
      }),
    );
    await confirmSession(DETAILS_TEXT.sessionChanged);
    this.#operation = operation;
    this.#set({ phase: 'downloading', percent: this.#state.keptPercent, canCancel: false, transfer: null, reconnecting: false });

    let downloadFailure: unknown = null;
    try {
      await invoke('download_game', { season, url: details.url, expectedSha256: details.sha256, operationId: operation.id });
    } catch (error) {
      downloadFailure = error;
    }
    if (operation.pendingCancel) await operation.pendingCancel;
    if (operation.pauseRequested && downloadFailure !== null && errorText(downloadFailure) === DOWNLOAD_CANCELLED) {
      const kept = (await this.#keptPercent()) ?? (this.#state.percent === null ? null : Math.floor(this.#state.percent));
      this.#state = { ...this.#state, installed: false, phase: 'idle', percent: null, canCancel: false, transfer: null, reconnecting: false, keptPercent: kept };
      return;
    }
    if (operation.cancelRequested || (downloadFailure !== null && errorText(downloadFailure) === DOWNLOAD_CANCELLED)) {
      this.#state = { ...this.#state, installed: false, phase: 'cancelled', percent: null, canCancel: false, transfer: null, reconnecting: false, keptPercent: null };
      return;
    }
    if (downloadFailure !== null) throw downloadFailure;

    // Install: verified again by the core, with a second, fresh answer from the backend.
    this.#operation = null;
    checkUser();
    this.#set({ phase: 'verifying', percent: null, canCancel: false, error: null, transfer: null, reconnecting: false, keptPercent: null });
    let installRequested = false;
    unlisteners.push(
      await listen('game-install-progress', (payload) => {
        const event = (payload ?? {}) as InstallProgress;
        if (!installRequested || event.operation_id !== operation.id) return;
        if (event.phase === 'verifying') this.#set({ phase: 'verifying', percent: null });
        else if (event.phase === 'installing') {
          const percent = finiteNumber(event.percent);
          this.#set({ phase: 'installing', percent: percent === null ? null : clampPercent(percent) });
        }
      }),
    );
    await confirmSession(SIGN_IN_BEFORE_INSTALLING);
    const second = usableDetails(await requestDetails(platform), platform, { needUrl: false });
    const root = await effectiveInstallRoot();
    checkUser();
    installRequested = true;
    await invoke('install_game', { installationRoot: root, season, expectedSha256: second.sha256, operationId: operation.id });
    this.#state = { ...this.#state, installed: true, phase: 'idle', percent: null, canCancel: false };
  }

  async cancelDownload(): Promise<void> {
    const operation = this.#operation;
    if (!operation || this.#state.phase !== 'downloading' || !this.#state.canCancel) return;
    operation.cancelRequested = true;
    const previousPercent = this.#state.percent;
    this.#set({ phase: 'cancelling', percent: null, canCancel: false, transfer: null });
    const request = (async () => {
      let answer: unknown;
      try {
        answer = await invoke('cancel_game_download', { operationId: operation.id });
      } catch {
        answer = undefined;
      }
      if (typeof answer === 'boolean') return;
      operation.cancelRequested = false;
      if (this.#operation === operation && this.#state.phase === 'cancelling') {
        this.#set({ phase: 'downloading', percent: previousPercent, canCancel: true, error: CANCEL_FAILED });
      }
    })();
    operation.pendingCancel = request;
    await request;
  }

  async pauseDownload(): Promise<void> {
    const operation = this.#operation;
    if (!operation || this.#state.phase !== 'downloading' || !this.#state.canCancel) return;
    operation.pauseRequested = true;
    const previousPercent = this.#state.percent;
    this.#set({ phase: 'pausing', canCancel: false, transfer: null, reconnecting: false });
    const request = (async () => {
      let answer: unknown;
      try {
        answer = await invoke('pause_game_download', { operationId: operation.id });
      } catch {
        answer = undefined;
      }
      if (typeof answer === 'boolean') return;
      operation.pauseRequested = false;
      if (this.#operation === operation && this.#state.phase === 'pausing') {
        this.#set({ phase: 'downloading', percent: previousPercent, canCancel: true, error: PAUSE_FAILED });
      }
    })();
    operation.pendingCancel = request;
    await request;
  }

  /** Unit tests start each case from a fresh store. */
  resetForTests(): void {
    this.#state = { ...INITIAL_STATE };
    this.#userId = null;
    this.#userGeneration = 0;
    this.#checkGeneration = 0;
    this.#operation = null;
  }
}

export const seasonStores: Readonly<Record<SeasonNumber, OfflineSeasonStore>> = Object.freeze({
  1: new OfflineSeasonStore(1),
  2: new OfflineSeasonStore(2),
  3: new OfflineSeasonStore(3),
});

export function allSeasonStores(): OfflineSeasonStore[] {
  return SEASONS.map((season) => seasonStores[season]);
}

/** Unit tests start with no action running and no guard. */
export function resetSeasonStoresForTests(): void {
  actionRunning = false;
  actionGuard = () => false;
  for (const store of allSeasonStores()) store.resetForTests();
}
