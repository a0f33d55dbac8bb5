// The player's preferences in `launcher-settings.json`. Reads and writes of the three
// preference keys run through one queue; the installation folder is written directly.

import { storeFile, STORE_FILES, type StoreFile } from './store-file';
import { DEFAULT_LANGUAGE, isLanguage, type Language } from './languages';

export const SETTINGS_FILE = STORE_FILES.settings.name;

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
  readonly #file: StoreFile = storeFile(SETTINGS_FILE, { autoSave: true });

  #read(key: string): Promise<unknown> {
    return this.#file.read(key);
  }

  /**
   * Sets and saves one preference. If either step fails, the previous value (or the key's
   * absence) is put back, failures of that restore are ignored, and the first failure is thrown.
   */
  #write(key: string, value: unknown): Promise<void> {
    return this.#file.write(key, value);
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
    const file = await this.#file.open();
    return customInstallDirectory(await file.get(KEYS.installDirectory));
  }

  async chooseInstallDirectory(path: string): Promise<void> {
    const file = await this.#file.open();
    await file.set(KEYS.installDirectory, path);
    await file.save();
  }

  async restoreDefaultInstallDirectory(): Promise<void> {
    const file = await this.#file.open();
    await file.delete(KEYS.installDirectory);
    await file.save();
  }

  /** Forgets the open file (unit tests swap the host between cases). */
  resetForTests(): void {
    this.#file.resetForTests();
  }
}

export const settings = new SettingsStore();
