import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { setLanguageForTests } from '../i18n/i18n';
import { identifyPlatform, resetPlatformForTests } from '../context/platform';
import { resetShellForTests, shell } from '../context/shell-state';
import type { FakeBridge } from '../test-support/fake-bridge';
import { useFakeBridge } from '../test-support/setup';
import { FRAME_SANDBOX, leaveOnlinePlay, onlineFullscreenActive, startOnlinePlay } from './online-play';
import { webBuildUrl } from '../library/web-builds';

let bridge: FakeBridge;
const context = { returnToLauncher: vi.fn(), activityChanged: vi.fn() };

beforeEach(() => {
  resetShellForTests();
  bridge = useFakeBridge();
  document.body.className = '';
  document.body.innerHTML = '<div id="app"><main class="page-content"><p>library</p></main></div>';
  context.returnToLauncher = vi.fn();
  context.activityChanged = vi.fn();
});

afterEach(() => {
  leaveOnlinePlay();
  setLanguageForTests('en');
});

describe('web build addresses', () => {
  it.each([
    [1, 'es', 'http://127.0.0.1:54601/releases/1.1.9-launcher.20261025/index.html?vk_loader_revision=20261027#vk_launcher=1&vk_loader_language=es'],
    [2, 'en', 'http://127.0.0.1:54602/releases/2.0-launcher.20261024/index.html?vk_loader_revision=20261027#vk_launcher=1&vk_loader_language=en'],
    [3, 'de', 'http://127.0.0.1:54603/releases/4.0-launcher.20261022/index.html#vk_launcher=1&vk_language=de'],
  ] as const)('season %i in %s', (season, language, url) => {
    expect(webBuildUrl(season, language)).toBe(url);
  });
});

describe('online play', () => {
  it('replaces the page content by the sandboxed frame and goes back to the launcher', async () => {
    setLanguageForTests('de');
    await startOnlinePlay(3, context);
    expect(shell).toMatchObject({ onlineGameOpen: true, onlineGameStarting: false });
    expect(document.body.classList.contains('game-mode')).toBe(true);
    const frame = document.querySelector('iframe.online-frame')!;
    expect(frame.getAttribute('src')).toBe(webBuildUrl(3, 'de'));
    expect(frame.getAttribute('sandbox')).toBe(FRAME_SANDBOX);
    expect(frame.getAttribute('referrerpolicy')).toBe('no-referrer');
    expect(frame.getAttribute('title')).toBe('Varkhold Online');
    expect(frame.hasAttribute('allowfullscreen')).toBe(true);
    expect(frame.getAttribute('allow')).toBe('fullscreen; autoplay; gamepad');
    expect(document.querySelector('.online-title')!.textContent).toBe('Varkhold. Staffel 3');
    expect(document.querySelector('[data-online-back]')!.textContent).toBe('← Zurück zum Launcher');
    expect(bridge.callsOf('android_set_game_mode')).toEqual([]);

    document.querySelector<HTMLButtonElement>('[data-online-back]')!.click();
    expect(shell.onlineGameOpen).toBe(false);
    expect(document.body.classList.contains('game-mode')).toBe(false);
    expect(context.returnToLauncher).toHaveBeenCalledTimes(1);
    expect(context.activityChanged.mock.calls.length).toBeGreaterThanOrEqual(3);
  });

  it('tells the player when fullscreen is refused', async () => {
    await startOnlinePlay(1, context);
    document.documentElement.requestFullscreen = () => Promise.reject(new Error('not allowed'));
    vi.spyOn(console, 'error').mockImplementation(() => undefined);
    document.querySelector<HTMLButtonElement>('[data-online-fullscreen]')!.click();
    await vi.waitFor(() => expect(bridge.callsOf('dialog.message')).toEqual([{ message: 'Fullscreen is not available in this window.' }]));
    expect(onlineFullscreenActive()).toBe(false);
  });

  it('on Android, gives up and switches the display mode off when the player changed while it was starting', async () => {
    bridge.on('launcher_platform', () => ({ platform: 'android', architecture: 'aarch64' }));
    bridge.on('android_set_game_mode', () => null);
    await identifyPlatform();
    shell.user = { id: 'a' };
    const starting = startOnlinePlay(1, context);
    shell.user = null;
    await starting;
    expect(shell).toMatchObject({ onlineGameOpen: false, onlineGameStarting: false });
    expect(document.querySelector('.online-view')).toBeNull();
    expect(document.querySelector('.page-content p')!.textContent).toBe('library');
    expect(bridge.callsOf('android_set_game_mode')).toEqual([{ active: true }, { active: false }]);
    resetPlatformForTests();
  });
});
