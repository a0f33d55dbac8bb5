// Everything the game-update store asks of the world outside the page's own state: the clock,
// the backend's published update, the update platform, the installation lookup and the error
// text. Unit tests replace any of them.

import { errorText } from '../core/errors';
import { invoke, pathService } from '../host/bridge';
import type { SeasonNumber } from '../library/seasons';
import { installFolder } from '../settings/install-folder';
import { platformKind } from '../shell/platform';
import type { PublishedUpdate, UpdatePlatform } from './release';
import type { SeenStorage } from './seen-releases';

export interface PollClock {
  now(): number;
  setInterval(callback: () => void, ms: number): unknown;
  clearInterval(handle: unknown): void;
}

export interface UpdateSources {
  clock: PollClock;
  /**
   * The season's published update for the platform (null when nothing is published), asked
   * as the given user (null: a guest). `userChanged` tells whether the player changed since.
   */
  fetchUpdate(season: SeasonNumber, platform: UpdatePlatform, userId: string | null, userChanged: () => boolean): Promise<PublishedUpdate | null>;
  /** `web` on Android, else the download platform; throws when local games are unsupported. */
  updatePlatform(): Promise<UpdatePlatform>;
  /** The installation folder the season is found under, or null. */
  findInstallation(season: SeasonNumber): Promise<string | null>;
  /** The text shown for a failure, with `fallback` when the failure carries none. */
  sanitize(error: unknown, fallback: string): string;
  randomId(): string;
  /** Where window focus is heard (the window; none in tests that do not need it). */
  focusTarget: EventTarget | null;
  seenStorage?: SeenStorage;
}

const DOWNLOAD_PLATFORMS: Readonly<Record<string, readonly string[]>> = {
  windows: ['x86_64'],
  linux: ['x86_64'],
  macos: ['x86_64', 'aarch64'],
};

async function updatePlatform(): Promise<UpdatePlatform> {
  if (platformKind() === 'android') return 'web';
  const answer = (await invoke('launcher_platform')) as { platform?: unknown; architecture?: unknown } | null;
  const platform = answer?.platform;
  const architecture = answer?.architecture;
  if (typeof platform === 'string' && typeof architecture === 'string' && DOWNLOAD_PLATFORMS[platform]?.includes(architecture)) {
    return platform as UpdatePlatform;
  }
  throw new Error('Local game downloads are not supported on this platform.');
}

async function installedUnder(root: string, season: SeasonNumber): Promise<boolean> {
  return (await invoke('is_game_installed', { installationRoot: root, season })) === true;
}

async function findInstallation(season: SeasonNumber): Promise<string | null> {
  const folder = await installFolder();
  if (await installedUnder(folder.root, season)) return folder.root;
  if (folder.custom) return null;
  const paths = await pathService();
  const fallback = await paths.join(await paths.appLocalDataDir(), 'Games');
  return (await installedUnder(fallback, season)) ? fallback : null;
}

export function defaultSources(): UpdateSources {
  return {
    clock: {
      now: () => Date.now(),
      setInterval: (callback, ms) => setInterval(callback, ms),
      clearInterval: (handle) => clearInterval(handle as ReturnType<typeof setInterval>),
    },
    fetchUpdate: async () => {
      throw new Error('Could not check for game updates.');
    },
    updatePlatform,
    findInstallation,
    sanitize: (error, fallback) => errorText(error) || fallback,
    randomId: () => crypto.randomUUID(),
    focusTarget: typeof window === 'undefined' ? null : window,
  };
}
