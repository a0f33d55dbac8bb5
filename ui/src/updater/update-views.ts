// How the launcher-update state shows: the notice under the top bar and the Updates card's
// version line, buttons, status line and progress bar.

import { html, type Markup } from '../core/escape';
import { formatPercent, renderProgress, setProgress } from '../core/progress';
import { formattingLocale, msg, t } from '../i18n/i18n';
import type { PlatformKind } from '../context/platform';
import type { LauncherUpdatePhase, LauncherUpdateState } from './launcher-updater';

const ANDROID_PENDING = msg('The update is ready. Confirm installation in Android, then reopen the launcher.');

const NOTICE_TEXT: Partial<Record<LauncherUpdatePhase, string>> = {
  downloading: msg('Downloading a launcher update. Keep the launcher open; games and downloads will be available afterwards.'),
  ready: msg('Launcher update ready. Open Settings to install.'),
  installed: msg('The launcher update is installed. Please restart the launcher.'),
  installing: msg('Installing the launcher update. The launcher will close.'),
};

export function renderUpdateNotice(): Markup {
  return html`<div class="update-notice" role="status" aria-live="polite" hidden>
    <p class="update-notice-text"></p>
    <button type="button" class="secondary-button update-notice-button" data-open-settings hidden>${t('Open Settings')}</button>
  </div>`;
}

export function noticeText(state: LauncherUpdateState, platform: PlatformKind): string | null {
  const text = NOTICE_TEXT[state.phase];
  if (!text) return null;
  if (platform === 'android' && (state.phase === 'installing' || state.phase === 'installed')) return ANDROID_PENDING;
  return text;
}

export function refreshUpdateNotice(root: ParentNode, state: LauncherUpdateState, platform: PlatformKind): void {
  const notice = root.querySelector<HTMLElement>('.update-notice');
  if (!notice) return;
  const text = noticeText(state, platform);
  notice.hidden = text === null;
  const line = notice.querySelector('.update-notice-text');
  if (line) line.textContent = text ? t(text) : '';
  const button = notice.querySelector<HTMLElement>('[data-open-settings]');
  if (button) button.hidden = state.phase !== 'ready';
}

const STATUS_TEXT: Record<LauncherUpdatePhase, string> = {
  loading: msg('Loading launcher update settings...'),
  development: msg('Launcher updates are disabled in development builds.'),
  unconfigured: msg('Launcher updates are not configured for this build.'),
  idle: msg('Ready to check for launcher updates.'),
  checking: msg('Checking for launcher updates...'),
  'up-to-date': msg('The launcher is up to date.'),
  available: msg('Launcher version {version} is available.'),
  downloading: msg('Downloading the launcher update...'),
  ready: msg('Launcher update ready. Install it when you are ready to restart.'),
  installing: msg('Installing the launcher update. The launcher will close.'),
  installed: msg('The launcher update is installed. Please restart the launcher.'),
  error: msg('Could not check for launcher updates. Please try again.'),
};

const AVAILABLE_DID_NOT_START = msg('Launcher version {version} is available. It did not start last time.');
const NOT_INSTALLED_AUTOMATICALLY = msg('Launcher version {version} did not start last time, so it is not installed automatically.');

/** The help text under "Automatic updates", by platform. */
export function automaticUpdatesHelp(state: LauncherUpdateState, platform: PlatformKind): string {
  if (platform === 'android') {
    return t('The launcher notifies you when a new version is available. Enable this option to download it automatically when no game is running. Android will ask you to confirm installation.');
  }
  if (state.requiresSystemAuthorization) {
    return t('The launcher notifies you when a new version is available. Enable this option to download and install it automatically while no game or download is running. Linux may ask for administrator authorisation before installing. Game updates are separate.');
  }
  return t('The launcher notifies you when a new version is available. Enable this option to download and install it automatically while no game or download is running. The launcher closes to install and reopens afterwards. Game updates are separate.');
}

export function updateStatus(state: LauncherUpdateState, platform: PlatformKind): { text: string; error: boolean } {
  if (state.error) return { text: t(state.error), error: true };
  if (platform === 'android' && (state.phase === 'ready' || state.phase === 'installing' || state.phase === 'installed')) {
    return { text: t(ANDROID_PENDING), error: false };
  }
  if (state.phase === 'installing' && state.requiresSystemAuthorization) {
    return { text: t('Installing the launcher update. Linux may ask for administrator authorisation.'), error: false };
  }
  if (state.didNotStart !== null && state.phase === 'available') {
    return { text: t(AVAILABLE_DID_NOT_START, { version: state.didNotStart }), error: false };
  }
  if (state.didNotStart !== null && state.phase === 'idle') {
    return { text: t(NOT_INSTALLED_AUTOMATICALLY, { version: state.didNotStart }), error: false };
  }
  return { text: t(STATUS_TEXT[state.phase], { version: state.availableVersion ?? '' }), error: state.phase === 'error' };
}

/** The Updates card's controls that follow the updater: buttons, status line and progress. */
export function renderUpdateControls(): Markup {
  return html`<div class="button-row">
      <button type="button" class="secondary-button" id="check-updates-button">${t('Check for updates')}</button>
      <button type="button" class="primary-button" id="apply-update-button" hidden></button>
    </div>
    <p class="status-line" id="launcher-update-status" role="status" aria-live="polite"></p>
    ${renderProgress('launcher-update-progress', t('Launcher update progress'))}`;
}

/**
 * Paints the Updates card from the updater. `message` (already translated) takes the status
 * line's place when the card has something newer to say than the updater, such as a saved preference.
 */
export function refreshUpdatesCard(
  root: ParentNode,
  state: LauncherUpdateState,
  platform: PlatformKind,
  message: { text: string; error: boolean } | null = null,
): void {
  const version = root.querySelector('#launcher-version-info');
  if (version) version.textContent = t('Launcher version: {version}', { version: state.currentVersion });
  const help = root.querySelector('#automatic-updates-help');
  if (help) help.textContent = automaticUpdatesHelp(state, platform);
  const check = root.querySelector<HTMLButtonElement>('#check-updates-button');
  if (check) check.disabled = !['idle', 'available', 'up-to-date', 'error'].includes(state.phase);
  const apply = root.querySelector<HTMLButtonElement>('#apply-update-button');
  if (apply) {
    const shown = state.phase === 'available' || state.phase === 'ready';
    apply.hidden = !shown;
    apply.disabled = !shown;
    apply.textContent =
      state.phase !== 'ready' ? t('Update launcher') : platform === 'android' ? t('Install update') : t('Install update and restart');
  }
  const status = root.querySelector<HTMLElement>('#launcher-update-status');
  if (status) {
    // A preference message never hides a standing updater error: both are shown then.
    const own = updateStatus(state, platform);
    const { text, error } = !message ? own : own.error ? { text: `${own.text} ${message.text}`, error: true } : message;
    status.textContent = text;
    status.classList.toggle('is-error', error);
  }
  setProgress(root.querySelector<HTMLElement>('.launcher-update-progress'), {
    visible: state.phase === 'downloading',
    percent: state.percent,
    percentText: state.percent === null ? '' : formatPercent(state.percent, formattingLocale()),
  });
}
