import { pathService } from '../host/bridge';
import { settings } from './settings-store';

export interface InstallFolder {
  /** The folder every season installs below. */
  root: string;
  /** True when the player chose it; false for the default under the home folder. */
  custom: boolean;
}

/** The default installation root: the home folder joined with Games and Varkhold. */
export async function defaultInstallRoot(): Promise<string> {
  const paths = await pathService();
  return paths.join(await paths.homeDir(), 'Games', 'Varkhold');
}

/** The effective installation root: the custom folder if set, else the default. */
export async function installFolder(): Promise<InstallFolder> {
  const custom = await settings.readInstallDirectory();
  if (custom !== null) return { root: custom, custom: true };
  return { root: await defaultInstallRoot(), custom: false };
}
