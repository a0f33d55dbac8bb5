// Which release announcements the player has already seen, kept in `launcher-game-updates.json`
// under `seen-releases`: at most 256 ids of the form season:platform:release id, newest last.

import { STORE_FILES, storeFile, writeAndSave, type StoreFile } from '../settings/store-file';
import { isIdentifier, UPDATE_PLATFORMS, type UpdatePlatform } from './release';

export const SEEN_RELEASES_KEY = 'seen-releases';
export const MAX_SEEN_RELEASES = 256;

/** The announcement id of a season's release on a platform. */
export function announcementId(season: number, platform: UpdatePlatform, releaseId: string): string {
  return `${season}:${platform}:${releaseId}`;
}

/** True for a text of the form season (1 to 3), colon, platform, colon, release id. */
export function isAnnouncementId(value: unknown): value is string {
  if (typeof value !== 'string') return false;
  const [season, platform, releaseId, ...rest] = value.split(':');
  return (
    rest.length === 0 &&
    (season === '1' || season === '2' || season === '3') &&
    (UPDATE_PLATFORMS as readonly string[]).includes(platform ?? '') &&
    isIdentifier(releaseId)
  );
}

/** The stored value as a list of ids: anything not of the announcement form is ignored. */
export function parseSeenList(value: unknown): string[] {
  if (!Array.isArray(value)) return [];
  return [...new Set(value.filter(isAnnouncementId))].slice(-MAX_SEEN_RELEASES);
}

function gameUpdatesFile(): StoreFile {
  return storeFile(STORE_FILES.gameUpdates.name, { autoSave: STORE_FILES.gameUpdates.autoSave });
}

/**
 * The seen list in memory. It counts as loaded only after a read succeeded, so nothing is
 * reported unread while the file could not be read. Reads and writes go through the file's
 * one queue.
 */
export class SeenReleases {
  #ids: ReadonlySet<string> = new Set();
  #loaded = false;
  #loading: Promise<void> | null = null;

  get loaded(): boolean {
    return this.#loaded;
  }

  has(id: string): boolean {
    return this.#ids.has(id);
  }

  /** Reads the list once; a failed read is tried again at the next call. */
  load(): Promise<void> {
    if (this.#loaded) return Promise.resolve();
    this.#loading ??= gameUpdatesFile()
      .read(SEEN_RELEASES_KEY)
      .then((value) => {
        this.#ids = new Set(parseSeenList(value));
        this.#loaded = true;
      })
      .catch((error: unknown) => {
        console.warn('Could not read the seen game updates:', error);
      })
      .finally(() => {
        this.#loading = null;
      });
    return this.#loading;
  }

  /**
   * Adds `id` unless it is already there or `stillListed` says it is no longer offered, keeping
   * the newest 256. A failed save leaves the file and the list as they were and rejects.
   */
  markSeen(id: string, stillListed: () => boolean): Promise<void> {
    return gameUpdatesFile().run(async (file) => {
      const current = parseSeenList(await file.get(SEEN_RELEASES_KEY));
      if (!current.includes(id) && stillListed()) {
        current.push(id);
        await writeAndSave(file, SEEN_RELEASES_KEY, current.slice(-MAX_SEEN_RELEASES));
      }
      this.#ids = new Set(current.slice(-MAX_SEEN_RELEASES));
      this.#loaded = true;
    });
  }
}
