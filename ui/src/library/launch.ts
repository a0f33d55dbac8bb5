// Starting an installed season and what the launcher window does afterwards.

import { appWindow, invoke } from '../host/bridge';
import { currentLanguage, msg } from '../i18n/i18n';
import { settings, type LaunchBehavior } from '../settings/settings-store';
import type { SeasonNumber } from './seasons';

export const GAME_START_TIMEOUT = 'GAME_START_TIMEOUT';

export const LAUNCH_WARNING = {
  preferenceUnreadable: msg('The game started, but your launcher preference could not be read. The launcher will stay open.'),
  stillStarting: msg('The game is still starting. The launcher will stay open.'),
  notMinimised: msg('The game started, but the launcher could not be minimised.'),
  notClosed: msg('The game started, but the launcher could not be closed.'),
} as const;

async function readBehavior(): Promise<{ behavior: LaunchBehavior; warning: string | null }> {
  try {
    return { behavior: await settings.readLaunchBehavior(), warning: null };
  } catch {
    return { behavior: 'keep-open', warning: LAUNCH_WARNING.preferenceUnreadable };
  }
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
