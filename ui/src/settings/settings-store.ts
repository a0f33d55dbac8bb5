// The player's preferences in `launcher-settings.json`. Reads and writes of the three
// preference keys run through one queue; the installation folder is written directly.

import { SerialQueue } from '../core/serial-queue';
import { openStore, type KeyValueFile } from '../host/bridge';
import { DEFAULT_LANGUAGE, isLanguage, type Language } from '../i18n/languages';

export const SETTINGS_FILE = 'launcher-settings.json';

export const KEYS = {
  automaticUpdates: 'automatic-updates-enabled',
  language: 'launcher-language',
  launchBehavior: 'game-launch-behavior',
  installDirectory: 'game-install-directory',
} as const;

export const LAUNCH_BEHAVIORS = ['keep-open', 'minimize', 'close'] as const;
export type LaunchBehavior = (typeof LAUNCH_BEHAVIORS)[number];
export const DEFAULT_LAUNCH_BEHAVIOR: LaunchBehavior = 'keep-open';

/** Raised on the window with the new value once the automatic-updates preference is saved. */
export const UPDATE_PREFERENCE_CHANGED_EVENT = 'launcher-update-preference-changed';

export function isLaunchBehavior(value: unknown): value is LaunchBehavior {
  return typeof value === 'string' && (LAUNCH_BEHAVIORS as readonly string[]).includes(value);
}

/** A stored installation folder counts only when it has something besides white space. */
export function customInstallDirectory(value: unknown): string | null {
  return typeof value === 'string' && value.trim() !== '' ? value : null;
}

export class SettingsStore {
  readonly #queue = new SerialQueue();
  #file: Promise<KeyValueFile> | null = null;

  /** Opens the file once; a failed open is forgotten so the next call tries again. */
  #open(): Promise<KeyValueFile> {
    if (!this.#file) {
      const opening = openStore(SETTINGS_FILE, { autoSave: true });
      this.#file = opening;
      opening.catch(() => {
        if (this.#file === opening) this.#file = null;
      });
    }
    return this.#file;
  }

  #read(key: string): Promise<unknown> {
    return this.#queue.run(async () => (await this.#open()).get(key));
  }

  /**
   * Sets and saves one preference. If either step fails, the previous value (or the key's
   * absence) is put back, failures of that restore are ignored, and the first failure is thrown.
   */
  #write(key: string, value: unknown): Promise<void> {
    return this.#queue.run(async () => {
      const file = await this.#open();
      const existed = await file.has(key);
      const previous = existed ? await file.get(key) : undefined;
      try {
        await file.set(key, value);
        await file.save();
      } catch (error) {
        try {
          if (existed) await file.set(key, previous);
          else await file.delete(key);
          await file.save();
        } catch {
          // The first failure is the one worth reporting.
        }
        throw error;
      }
    });
  }

  async readLanguage(): Promise<Language> {
    const value = await this.#read(KEYS.language);
    return isLanguage(value) ? value : DEFAULT_LANGUAGE;
  }

  async writeLanguage(language: unknown): Promise<void> {
    if (!isLanguage(language)) throw new Error('Unsupported launcher language.');
    await this.#write(KEYS.language, language);
  }

  async readLaunchBehavior(): Promise<LaunchBehavior> {
    const value = await this.#read(KEYS.launchBehavior);
    return isLaunchBehavior(value) ? value : DEFAULT_LAUNCH_BEHAVIOR;
  }

  async writeLaunchBehavior(behavior: unknown): Promise<void> {
    if (!isLaunchBehavior(behavior)) throw new Error('Unsupported game launch behavior.');
    await this.#write(KEYS.launchBehavior, behavior);
  }

  async readAutomaticUpdates(): Promise<boolean> {
    return (await this.#read(KEYS.automaticUpdates)) === true;
  }

  async writeAutomaticUpdates(enabled: unknown): Promise<void> {
    if (typeof enabled !== 'boolean') throw new Error('Automatic updates must be a boolean.');
    await this.#write(KEYS.automaticUpdates, enabled);
    if (typeof window !== 'undefined') {
      window.dispatchEvent(new CustomEvent(UPDATE_PREFERENCE_CHANGED_EVENT, { detail: enabled }));
    }
  }

  /** The custom installation folder, or null when the default applies. */
  async readInstallDirectory(): Promise<string | null> {
    const file = await this.#open();
    return customInstallDirectory(await file.get(KEYS.installDirectory));
  }

  async chooseInstallDirectory(path: string): Promise<void> {
    const file = await this.#open();
    await file.set(KEYS.installDirectory, path);
    await file.save();
  }

  async restoreDefaultInstallDirectory(): Promise<void> {
    const file = await this.#open();
    await file.delete(KEYS.installDirectory);
    await file.save();
  }

  /** Forgets the open file (unit tests swap the host between cases). */
  resetForTests(): void {
    this.#file = null;
  }
}

export const settings = new SettingsStore();
