// Online play of a season's web build inside the window: the page content is replaced by a
// control bar and a sandboxed frame until the player goes back to the launcher.

import { html } from '../core/escape';
import { Hooks } from '../core/hooks';
import { dialogs, invoke } from '../host/bridge';
import { currentLanguage, msg, t } from '../i18n/i18n';
import { gameUpdateRunning, launcherUpdateBusy } from '../interlocks/interlocks';
import { platformKind } from '../context/platform';
import { setOnlineGameOpen, setOnlineGameStarting, shell } from '../context/shell-state';
import type { SeasonNumber } from '../library/seasons';
import { webBuildUrl } from '../library/web-builds';

export interface OnlinePlayContext {
  /** Leaves online play: back to the home page, rendered. */
  returnToLauncher(): void;
  /** Tells the launcher updater that an activity began or ended. */
  activityChanged(): void;
}

const TEXT = {
  back: msg('← Back to Launcher'),
  title: msg('Varkhold. Season {season}'),
  enterFullscreen: msg('⛶ Fullscreen'),
  exitFullscreen: msg('↙ Exit Fullscreen'),
  frameTitle: msg('Varkhold Online'),
  fullscreenRefused: msg('Fullscreen is not available in this window.'),
} as const;

/** What the frame may do: run the game, keep its storage, save files, open dialogs and links. */
export const FRAME_SANDBOX = 'allow-scripts allow-same-origin allow-downloads allow-modals allow-popups allow-popups-to-escape-sandbox';
export const FRAME_ALLOW = 'fullscreen; autoplay; gamepad';

interface OnlineSession {
  hooks: Hooks;
  context: OnlinePlayContext;
  gameModeActive: boolean;
}

let session: OnlineSession | null = null;

async function setAndroidGameMode(active: boolean): Promise<boolean> {
  try {
    await invoke('android_set_game_mode', { active });
    return true;
  } catch (error) {
    console.warn(`Could not switch the game display mode ${active ? 'on' : 'off'}:`, error);
    return false;
  }
}

function switchGameModeOff(): void {
  void setAndroidGameMode(false);
}

/** True while the online view is in fullscreen. */
export function onlineFullscreenActive(): boolean {
  return session !== null && document.fullscreenElement !== null && document.fullscreenElement !== undefined;
}

export async function exitOnlineFullscreen(): Promise<void> {
  if (!document.fullscreenElement) return;
  try {
    await document.exitFullscreen();
  } catch (error) {
    console.error('Could not leave fullscreen:', error);
  }
}

async function toggleFullscreen(): Promise<void> {
  if (document.fullscreenElement) {
    await exitOnlineFullscreen();
    return;
  }
  try {
    await document.documentElement.requestFullscreen();
  } catch (error) {
    console.error('Fullscreen was refused:', error);
    await dialogs.message(t(TEXT.fullscreenRefused)).catch((failure) => console.warn('Could not show the message box:', failure));
  }
}

function refreshFullscreenToggle(root: ParentNode): void {
  const toggle = root.querySelector<HTMLButtonElement>('[data-online-fullscreen]');
  if (toggle) toggle.textContent = t(document.fullscreenElement ? TEXT.exitFullscreen : TEXT.enterFullscreen);
}

function renderOnlineView(season: SeasonNumber, url: string) {
  return html`<div class="online-view">
    <div class="online-bar">
      <button type="button" data-online-back>${t(TEXT.back)}</button>
      <span class="online-title">${t(TEXT.title, { season })}</span>
      <button type="button" data-online-fullscreen>${t(TEXT.enterFullscreen)}</button>
    </div>
    <iframe class="online-frame" src="${url}" title="${t(TEXT.frameTitle)}" allow="${FRAME_ALLOW}" allowfullscreen sandbox="${FRAME_SANDBOX}" referrerpolicy="no-referrer"></iframe>
  </div>`;
}

/**
 * Opens a season's web build. The caller has checked the interlocks; this re-checks what may
 * have changed while the display mode was being switched.
 */
export async function startOnlinePlay(season: SeasonNumber, context: OnlinePlayContext): Promise<void> {
  if (session) return;
  const userId = shell.user?.id ?? null;
  const language = currentLanguage();
  const content = document.querySelector<HTMLElement>('.page-content');
  setOnlineGameStarting(true);
  context.activityChanged();

  const android = platformKind() === 'android';
  let gameModeActive = false;
  if (android) {
    gameModeActive = await setAndroidGameMode(true);
    if (!gameModeActive) switchGameModeOff();
  }
  const stale = !content || !content.isConnected || (shell.user?.id ?? null) !== userId || launcherUpdateBusy() || gameUpdateRunning();
  if (stale) {
    setOnlineGameStarting(false);
    if (gameModeActive) switchGameModeOff();
    context.activityChanged();
    return;
  }

  const url = webBuildUrl(season, language);
  setOnlineGameStarting(false);
  setOnlineGameOpen(true);
  context.activityChanged();
  document.body.classList.add('game-mode');
  if (gameModeActive) document.body.classList.add('android-game-immersive');
  content.innerHTML = renderOnlineView(season, url).value;

  const hooks = new Hooks();
  session = { hooks, context, gameModeActive };
  hooks.listen(content, 'click', (event) => {
    const target = event.target as Element | null;
    if (target?.closest('[data-online-back]')) leaveOnlinePlay();
    else if (target?.closest('[data-online-fullscreen]')) void toggleFullscreen();
  });
  hooks.listen(document, 'fullscreenchange', () => refreshFullscreenToggle(content));
}

/** Leaves the online view (the "Back to Launcher" action). */
export function leaveOnlinePlay(): void {
  const current = session;
  if (!current) return;
  session = null;
  current.hooks.dispose();
  void exitOnlineFullscreen();
  document.body.classList.remove('game-mode', 'android-game-immersive');
  if (current.gameModeActive) switchGameModeOff();
  setOnlineGameOpen(false);
  current.context.activityChanged();
  current.context.returnToLauncher();
}
