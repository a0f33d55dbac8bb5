// One key-value file of the page (`launcher-settings.json`, `launcher-news.json`,
// `launcher-game-updates.json`, `launcher-notifications.json`) with its one serial queue, so
// a read never sees a half-done write and writes never interleave. A write sets and saves; if
// either step fails it puts the previous value back (or deletes the key when there was none),
// ignores failures of that repair, and reports the first failure.

import { SerialQueue } from '../core/serial-queue';
import { openStore, type KeyValueFile } from '../host/bridge';

export interface StoreFileOptions {
  /** The settings file saves after every change; the caches are saved explicitly. */
  readonly autoSave: boolean;
}

export class StoreFile {
  readonly #queue = new SerialQueue();
  #file: Promise<KeyValueFile> | null = null;

  constructor(
    readonly name: string,
    readonly options: StoreFileOptions,
  ) {}

  /** Opens the file once; a failed open is forgotten so the next call tries again. */
  open(): Promise<KeyValueFile> {
    if (!this.#file) {
      const opening = openStore(this.name, { autoSave: this.options.autoSave });
      this.#file = opening;
      opening.catch(() => {
        if (this.#file === opening) this.#file = null;
      });
    }
    return this.#file;
  }

  /** Runs `task` on the open file in this file's queue; a failing task does not block the next. */
  run<T>(task: (file: KeyValueFile) => Promise<T> | T): Promise<T> {
    return this.#queue.run(async () => task(await this.open()));
  }

  /** Reads one key in the queue (undefined when absent). */
  read(key: string): Promise<unknown> {
    return this.run((file) => file.get(key));
  }

  /** Sets and saves one key in the queue, restoring the previous state on failure. */
  write(key: string, value: unknown): Promise<void> {
    return this.run((file) => writeAndSave(file, key, value));
  }

  /** Deletes and saves one key in the queue, restoring the previous value on failure. */
  remove(key: string): Promise<void> {
    return this.run((file) => removeAndSave(file, key));
  }

  /** Forgets the open file (unit tests swap the host between cases). */
  resetForTests(): void {
    this.#file = null;
  }
}

/**
 * Sets and saves `key` on an open file (for use inside `run`, where a task reads and writes
 * as one step). On failure the previous value, or the key's absence, is put back and saved.
 */
export async function writeAndSave(file: KeyValueFile, key: string, value: unknown): Promise<void> {
  const existed = await file.has(key);
  const previous = existed ? await file.get(key) : undefined;
  try {
    await file.set(key, value);
    await file.save();
  } catch (error) {
    await restore(file, key, existed, previous);
    throw error;
  }
}

/** Deletes and saves `key` on an open file; on failure the previous value is put back. */
export async function removeAndSave(file: KeyValueFile, key: string): Promise<void> {
  const existed = await file.has(key);
  const previous = existed ? await file.get(key) : undefined;
  try {
    await file.delete(key);
    await file.save();
  } catch (error) {
    await restore(file, key, existed, previous);
    throw error;
  }
}

async function restore(file: KeyValueFile, key: string, existed: boolean, previous: unknown): Promise<void> {
  try {
    if (existed) await file.set(key, previous);
    else await file.delete(key);
    await file.save();
  } catch {
    // The first failure is the one worth reporting.
  }
}

const files = new Map<string, StoreFile>();

/**
 * The one `StoreFile` of `name`: every module that writes the file shares its queue.
 * Asking for the same file with another saving mode is a programming error.
 */
export function storeFile(name: string, options: StoreFileOptions): StoreFile {
  const known = files.get(name);
  if (known) {
    if (known.options.autoSave !== options.autoSave) throw new Error(`${name} is already open with another saving mode.`);
    return known;
  }
  const created = new StoreFile(name, options);
  files.set(name, created);
  return created;
}

/** Forgets every open file (unit tests swap the host between cases). */
export function resetStoreFilesForTests(): void {
  for (const file of files.values()) file.resetForTests();
}

/** The page's files, with the saving mode each is opened with. */
export const STORE_FILES = {
  settings: { name: 'launcher-settings.json', autoSave: true },
  news: { name: 'launcher-news.json', autoSave: false },
  gameUpdates: { name: 'launcher-game-updates.json', autoSave: false },
  notifications: { name: 'launcher-notifications.json', autoSave: false },
} as const;
