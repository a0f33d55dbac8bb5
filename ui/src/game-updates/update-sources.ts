// Everything the game-update store asks of the world outside the page's own state: the clock,
// the backend's published update, the update platform, the installation lookup and the error
// text. Unit tests replace any of them.

import type { Clock } from '../backend/clock';
import { backendEnvironment } from '../backend/environment';
import { sanitizeErrorText } from '../backend/sanitize';
import { downloadPlatform } from '../library/download-platform';
import { findInstallation } from '../library/installation';
import type { SeasonNumber } from '../library/seasons';
import { platformKind } from '../context/platform';
import type { PublishedUpdate, UpdatePlatform } from './release';
import { fetchPublishedUpdate } from './update-requests';

export interface UpdateSources {
  clock: Clock;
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
}

export function defaultSources(): UpdateSources {
  return {
    // Looked up at each use, so a test's replacement of the environment applies.
    clock: {
      now: () => backendEnvironment().clock.now(),
      setTimeout: (callback, ms) => backendEnvironment().clock.setTimeout(callback, ms),
      clearTimeout: (handle) => backendEnvironment().clock.clearTimeout(handle),
      setInterval: (callback, ms) => backendEnvironment().clock.setInterval(callback, ms),
      clearInterval: (handle) => backendEnvironment().clock.clearInterval(handle),
    },
    fetchUpdate: fetchPublishedUpdate,
    updatePlatform: async () => (platformKind() === 'android' ? 'web' : downloadPlatform()),
    findInstallation: async (season) => (await findInstallation(season)).root,
    sanitize: sanitizeErrorText,
    randomId: () => crypto.randomUUID(),
    focusTarget: typeof window === 'undefined' ? null : window,
  };
}
