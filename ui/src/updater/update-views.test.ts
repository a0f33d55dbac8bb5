import { beforeEach, describe, expect, it } from 'vitest';
import { setLanguageForTests } from '../i18n/i18n';
import type { PlatformKind } from '../context/platform';
import type { LauncherUpdateState } from './launcher-updater';
import { refreshUpdateNotice, refreshUpdatesCard, renderUpdateControls, renderUpdateNotice, updateStatus } from './update-views';

const BASE: LauncherUpdateState = {
  phase: 'idle',
  currentVersion: '1.0.8',
  development: false,
  automatic: false,
  requiresSystemAuthorization: false,
  percent: null,
  availableVersion: null,
  didNotStart: null,
  error: null,
};

const state = (patch: Partial<LauncherUpdateState>): LauncherUpdateState => ({ ...BASE, ...patch });

beforeEach(() => setLanguageForTests('en'));

describe('Updates card status line', () => {
  it.each<[Partial<LauncherUpdateState>, PlatformKind, string, boolean]>([
    [{ phase: 'loading' }, 'linux', 'Loading launcher update settings...', false],
    [{ phase: 'available', availableVersion: '1.1.0' }, 'linux', 'Launcher version 1.1.0 is available.', false],
    [{ phase: 'available', availableVersion: '1.1.0', didNotStart: '1.1.0' }, 'linux', 'Launcher version 1.1.0 is available. It did not start last time.', false],
    [{ phase: 'idle', didNotStart: '1.1.0' }, 'linux', 'Launcher version 1.1.0 did not start last time, so it is not installed automatically.', false],
    [{ phase: 'installing' }, 'windows', 'Installing the launcher update. The launcher will close.', false],
    [{ phase: 'installing', requiresSystemAuthorization: true }, 'linux', 'Installing the launcher update. Linux may ask for administrator authorisation.', false],
    [{ phase: 'ready' }, 'android', 'The update is ready. Confirm installation in Android, then reopen the launcher.', false],
    [{ phase: 'installed' }, 'android', 'The update is ready. Confirm installation in Android, then reopen the launcher.', false],
    [{ phase: 'error', error: 'Could not check for launcher updates. Please try again.' }, 'linux', 'Could not check for launcher updates. Please try again.', true],
    [{ phase: 'ready', error: 'Confirm the update in Android. If you cancelled, you can try again.' }, 'android', 'Confirm the update in Android. If you cancelled, you can try again.', true],
  ])('%j on %s reads %j', (patch, platform, text, error) => {
    expect(updateStatus(state(patch), platform)).toEqual({ text, error });
  });

  it('translates the phase text and the error', () => {
    setLanguageForTests('es');
    expect(updateStatus(state({ phase: 'available', availableVersion: '1.1.0' }), 'linux').text).toBe('La versión 1.1.0 del launcher está disponible.');
    expect(updateStatus(state({ phase: 'available', error: 'Could not download the launcher update. Please try again.' }), 'linux').text).toBe(
      'No se pudo descargar la actualización del launcher. Volvé a intentarlo.',
    );
  });
});

describe('Updates card controls', () => {
  function card(patch: Partial<LauncherUpdateState>, platform: PlatformKind = 'linux') {
    const root = document.createElement('div');
    root.innerHTML = `<p id="launcher-version-info"></p><p id="automatic-updates-help"></p>${renderUpdateControls().value}`;
    refreshUpdatesCard(root, state(patch), platform);
    const apply = root.querySelector<HTMLButtonElement>('#apply-update-button')!;
    return {
      root,
      check: root.querySelector<HTMLButtonElement>('#check-updates-button')!.disabled ? 'disabled' : 'enabled',
      apply: apply.hidden ? 'hidden' : apply.textContent,
      progress: root.querySelector<HTMLElement>('.launcher-update-progress')!,
    };
  }

  it.each<[Partial<LauncherUpdateState>, PlatformKind, string, string]>([
    [{ phase: 'idle' }, 'linux', 'enabled', 'hidden'],
    [{ phase: 'checking' }, 'linux', 'disabled', 'hidden'],
    [{ phase: 'available' }, 'linux', 'enabled', 'Update launcher'],
    [{ phase: 'downloading' }, 'linux', 'disabled', 'hidden'],
    [{ phase: 'ready' }, 'windows', 'disabled', 'Install update and restart'],
    [{ phase: 'ready' }, 'android', 'disabled', 'Install update'],
    [{ phase: 'error' }, 'linux', 'enabled', 'hidden'],
    [{ phase: 'installed' }, 'linux', 'disabled', 'hidden'],
  ])('%j on %s: check %s, apply %s', (patch, platform, check, apply) => {
    expect(card(patch, platform)).toMatchObject({ check, apply });
  });

  it('shows the progress only while downloading, with one decimal in the UI locale', () => {
    setLanguageForTests('de');
    const { progress, root } = card({ phase: 'downloading', percent: 42.25 });
    expect(progress.hidden).toBe(false);
    expect(progress.querySelector('.progress-percent')?.textContent).toBe('42,3%');
    expect(progress.querySelector('.progress-bar')?.getAttribute('aria-label')).toBe('Fortschritt des Launcher-Updates');
    expect(root.querySelector('#launcher-version-info')?.textContent).toBe('Launcher-Version: 1.0.8');
    const indeterminate = card({ phase: 'downloading', percent: null }).progress;
    expect(indeterminate.querySelector('.progress-bar')?.classList.contains('is-indeterminate')).toBe(true);
    expect(card({ phase: 'ready' }).progress.hidden).toBe(true);
  });

  it.each<[Partial<LauncherUpdateState>, PlatformKind, string]>([
    [{}, 'windows', 'The launcher closes to install and reopens afterwards.'],
    [{ requiresSystemAuthorization: true }, 'linux', 'Linux may ask for administrator authorisation before installing.'],
    [{}, 'android', 'Android will ask you to confirm installation.'],
  ])('help text for %j on %s', (patch, platform, part) => {
    expect(card(patch, platform).root.querySelector('#automatic-updates-help')?.textContent).toContain(part);
  });
});

describe('notice bar', () => {
  function notice(phase: LauncherUpdateState['phase'], platform: PlatformKind = 'linux') {
    const root = document.createElement('div');
    root.innerHTML = renderUpdateNotice().value;
    refreshUpdateNotice(root, state({ phase }), platform);
    const bar = root.querySelector<HTMLElement>('.update-notice')!;
    return {
      text: bar.hidden ? null : bar.querySelector('.update-notice-text')?.textContent,
      button: !bar.hidden && !root.querySelector<HTMLElement>('[data-open-settings]')!.hidden,
    };
  }

  it.each<[LauncherUpdateState['phase'], PlatformKind, string | null, boolean]>([
    ['available', 'linux', null, false],
    ['downloading', 'linux', 'Downloading a launcher update. Keep the launcher open; games and downloads will be available afterwards.', false],
    ['ready', 'linux', 'Launcher update ready. Open Settings to install.', true],
    ['installing', 'linux', 'Installing the launcher update. The launcher will close.', false],
    ['installed', 'linux', 'The launcher update is installed. Please restart the launcher.', false],
    ['installed', 'android', 'The update is ready. Confirm installation in Android, then reopen the launcher.', false],
    ['installing', 'android', 'The update is ready. Confirm installation in Android, then reopen the launcher.', false],
  ])('%s on %s', (phase, platform, text, button) => {
    expect(notice(phase, platform)).toEqual({ text, button });
  });
});
