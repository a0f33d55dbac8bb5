// The activity interlocks: predicates evaluated at the moment of a request, so long
// operations never overlap. Every page asks these instead of keeping its own flags.

import { gameUpdates } from '../game-updates/game-update-store';
import { reportDraft } from '../help/report-draft';
import { allSeasonStores, isRestingPhase, seasonActionRunning as anySeasonActionRunning } from '../library/season-store';
import { tickets } from '../support/ticket-state';
import { launcherUpdateBusy as updaterBusy } from '../updater/launcher-updater';
import { isOnlineOnly } from '../context/platform';
import { shell } from '../context/shell-state';

/** The launcher updater is downloading or installing. */
export function launcherUpdateBusy(): boolean {
  return updaterBusy();
}

/** An update of a season is being applied. */
export function gameUpdateRunning(): boolean {
  return gameUpdates.isApplying();
}

/** A download, installation or launch of any season is in progress. */
export function seasonActionRunning(): boolean {
  return anySeasonActionRunning();
}

export function onlineGameOpen(): boolean {
  return shell.onlineGameOpen;
}

export function onlineGameStarting(): boolean {
  return shell.onlineGameStarting;
}

export function reportSending(): boolean {
  return reportDraft.isSending();
}

export function ticketSending(): boolean {
  return tickets.isSending();
}

// --- Who checks what -----------------------------------------------------------------------

/** A season download, installation or launch is refused. */
export function seasonActionBlocked(): boolean {
  return gameUpdateRunning() || launcherUpdateBusy();
}

/** A game-update check is skipped and an apply refused. */
export function gameUpdateBlocked(): boolean {
  return onlineGameOpen() || onlineGameStarting() || seasonActionRunning() || launcherUpdateBusy();
}

/** The launcher updater treats the launcher as busy. */
export function launcherBusyForUpdater(): boolean {
  return (
    onlineGameOpen() ||
    onlineGameStarting() ||
    seasonActionRunning() ||
    gameUpdateRunning() ||
    reportSending() ||
    ticketSending() ||
    (!isOnlineOnly() && allSeasonStores().some((store) => !isRestingPhase(store.getState().phase)))
  );
}

/** Online play is refused. */
export function onlinePlayBlocked(): boolean {
  return launcherUpdateBusy() || gameUpdateRunning() || onlineGameOpen() || onlineGameStarting();
}

/** Sending a problem report or a reply is refused. */
export function sendingBlocked(): boolean {
  return launcherUpdateBusy();
}
