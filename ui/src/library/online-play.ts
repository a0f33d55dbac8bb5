// Online play of a season's web build inside the window. The shell calls `startOnlinePlay`
// for a Play Online click it accepted; the view itself arrives with the library work.

import type { SeasonNumber } from './seasons';

export interface OnlinePlayContext {
  /** Leaves online play: back to the home page, rendered. */
  returnToLauncher(): void;
  /** Tells the launcher updater that an activity began or ended. */
  activityChanged(): void;
}

export async function startOnlinePlay(_season: SeasonNumber, _context: OnlinePlayContext): Promise<void> {}

/** True while the online view is in fullscreen. */
export function onlineFullscreenActive(): boolean {
  return false;
}

export async function exitOnlineFullscreen(): Promise<void> {}

/** Leaves the online view (the "Back to Launcher" action). */
export function leaveOnlinePlay(): void {}
