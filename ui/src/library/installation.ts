// Where a season is installed. The player's folder (custom, or the default under the home
// folder) is asked first; without a custom folder the older location under the application's
// local-data folder (`Games`) is tried as well, so installations made there are still found.

import { invoke, pathService } from '../host/bridge';
import { installFolder } from '../settings/install-folder';
import type { SeasonNumber } from './seasons';

export interface Installation {
  installed: boolean;
  /** The installation folder the season was found under; null when it is not installed. */
  root: string | null;
}

async function isInstalledUnder(root: string, season: SeasonNumber): Promise<boolean> {
  return (await invoke('is_game_installed', { installationRoot: root, season })) === true;
}

/** Looks a season up under the effective folder and, without a custom folder, the fallback. */
export async function findInstallation(season: SeasonNumber): Promise<Installation> {
  const folder = await installFolder();
  if (await isInstalledUnder(folder.root, season)) return { installed: true, root: folder.root };
  if (!folder.custom) {
    const paths = await pathService();
    const fallback = await paths.join(await paths.appLocalDataDir(), 'Games');
    if (await isInstalledUnder(fallback, season)) return { installed: true, root: fallback };
  }
  return { installed: false, root: null };
}

/** The folder new installations go to: the custom folder if set, else the default. */
export async function effectiveInstallRoot(): Promise<string> {
  return (await installFolder()).root;
}
