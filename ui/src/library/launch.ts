// Starting an installed season and what the launcher window does afterwards.

import { appWindow, invoke } from '../host/bridge';
import { currentLanguage, msg } from '../i18n/i18n';
import { isLaunchBehavior, KEYS, type LaunchBehavior } from '../settings/settings-store';
import { storeFile, STORE_FILES } from '../settings/store-file';
import type { SeasonNumber } from './seasons';

export const GAME_START_TIMEOUT = 'GAME_START_TIMEOUT';

export const LAUNCH_WARNING = {
  preferenceUnreadable: msg('The game started, but your launcher preference could not be read. The launcher will stay open.'),
  stillStarting: msg('The game is still starting. The launcher will stay open.'),
  notMinimised: msg('The game started, but the launcher could not be minimised.'),
  notClosed: msg('The game started, but the launcher could not be closed.'),
} as const;

/**
 * The launch preference. An absent one means "keep open"; one that cannot be read or is not
 * a known value also keeps the launcher open, and the player is told why.
 */
async function readBehavior(): Promise<{ behavior: LaunchBehavior; warning: string | null }> {
  let value: unknown;
  try {
    value = await storeFile(STORE_FILES.settings.name, STORE_FILES.settings).read(KEYS.launchBehavior);
  } catch {
    return { behavior: 'keep-open', warning: LAUNCH_WARNING.preferenceUnreadable };
  }
  if (value === undefined || value === null) return { behavior: 'keep-open', warning: null };
  return isLaunchBehavior(value) ? { behavior: value, warning: null } : { behavior: 'keep-open', warning: LAUNCH_WARNING.preferenceUnreadable };
}

/**
 * Launches the season from its installation folder and applies the launch behaviour.
 * Resolves to the warning to show (or null); a failed launch rejects with the core's text.
 * A game that is still starting leaves the window alone whatever the preference.
 */
export async function launchSeason(root: string, season: SeasonNumber): Promise<string | null> {
  const { behavior, warning } = await readBehavior();
  const args: Record<string, unknown> = { installationRoot: root, season };
  // Only the third season reads the launcher's language.
  if (season === 3) args.language = currentLanguage();
  const answer = await invoke('launch_game', args);
  if (answer === GAME_START_TIMEOUT) return LAUNCH_WARNING.stillStarting;
  if (behavior === 'minimize') {
    try {
      await appWindow.minimize();
    } catch {
      return LAUNCH_WARNING.notMinimised;
    }
  } else if (behavior === 'close') {
    try {
      await appWindow.close();
    } catch {
      return LAUNCH_WARNING.notClosed;
    }
  }
  return warning;
}
