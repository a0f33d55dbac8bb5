// Which release announcements the player has already seen, kept in `launcher-game-updates.json`
// under `seen-releases`: at most 256 ids of the form season:platform:release id, newest last.

import { SerialQueue } from '../core/serial-queue';
import { openStore, type KeyValueFile } from '../host/bridge';
import { isIdentifier, UPDATE_PLATFORMS, type UpdatePlatform } from './release';

export const GAME_UPDATES_FILE = 'launcher-game-updates.json';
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
  const ids = value.filter(isAnnouncementId);
  return [...new Set(ids)].slice(-MAX_SEEN_RELEASES);
}

/** Where the list is read from and written to (the key-value file, or a test's stand-in). */
export interface SeenStorage {
  read(): Promise<unknown>;
  /** Stores the new list and saves; on failure puts the previous value back and throws. */
  write(ids: readonly string[]): Promise<void>;
}

function openFile(): Promise<KeyValueFile> {
  return openStore(GAME_UPDATES_FILE, { autoSave: false });
}

/** The list in `launcher-game-updates.json`, saved explicitly after each write. */
export const fileSeenStorage: SeenStorage = {
  async read() {
    return (await openFile()).get(SEEN_RELEASES_KEY);
  },
  async write(ids) {
    const file = await openFile();
    const had = await file.has(SEEN_RELEASES_KEY);
    const previous = had ? await file.get(SEEN_RELEASES_KEY) : undefined;
    try {
      await file.set(SEEN_RELEASES_KEY, [...ids]);
      await file.save();
    } catch (error) {
      try {
        if (had) await file.set(SEEN_RELEASES_KEY, previous);
        else await file.delete(SEEN_RELEASES_KEY);
      } catch {
        // The restore is best effort; the first failure is the one reported.
      }
      throw error;
    }
  },
};

/**
 * The seen list in memory. It counts as loaded only after a read succeeded, so nothing is
 * reported unread while the file could not be read. Writes run one after another.
 */
export class SeenReleases {
  readonly #queue = new SerialQueue();
  #ids: ReadonlySet<string> = new Set();
  #loaded = false;
  #loading: Promise<void> | null = null;

  constructor(private readonly storage: SeenStorage = fileSeenStorage) {}

  get loaded(): boolean {
    return this.#loaded;
  }

  has(id: string): boolean {
    return this.#ids.has(id);
  }

  /** Reads the list once; a failed read is tried again at the next call. */
  load(): Promise<void> {
    if (this.#loaded) return Promise.resolve();
    this.#loading ??= this.#queue
      .run(async () => {
        if (this.#loaded) return;
        this.#ids = new Set(parseSeenList(await this.storage.read()));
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
   * Adds `id` unless it is already there or `stillListed` says it is no longer offered.
   * Resolves true when the list changed; a failed save leaves the list as it was and rejects.
   */
  markSeen(id: string, stillListed: () => boolean): Promise<boolean> {
    return this.#queue.run(async () => {
      const current = parseSeenList(await this.storage.read());
      if (current.includes(id) || !stillListed()) {
        this.#ids = new Set(current);
        this.#loaded = true;
        return false;
      }
      const next = [...current, id].slice(-MAX_SEEN_RELEASES);
      await this.storage.write(next);
      this.#ids = new Set(next);
      this.#loaded = true;
      return true;
    });
  }
}
