import { afterEach, describe, expect, it, vi } from 'vitest';
import { config } from '../config';
import type { FakeBridge } from '../test-support/fake-bridge';
import { deferred } from '../test-support/setup';
import type { AuthSource } from './app';

const USER_A = '0b7c1d52-5a0e-4c55-9d3b-6f2e8a1c4d70';
const USER_B = '9e4f3a21-7c6b-4d8e-8f1a-2b3c4d5e6f70';
const SESSION_KEY = 'sb-127-auth-token';

class FakeAuth implements AuthSource {
  callback: ((event: string, session: { user: unknown } | null) => void) | null = null;
  onAuthStateChange(callback: (event: string, session: { user: unknown } | null) => void): () => void {
    this.callback = callback;
    return () => {
      this.callback = null;
    };
  }
  emit(event: string, session: { user: unknown } | null): void {
    this.callback?.(event, session);
  }
}

function storedSession(userId: string, username: string): string {
  return JSON.stringify({
    access_token: 'token-a',
    refresh_token: 'token-b',
    token_type: 'bearer',
    expires_at: 1_900_000_000,
    user: { id: userId, email: 'p@example.org', user_metadata: { username } },
  });
}

let stopApp: (() => void) | null = null;

afterEach(() => {
  stopApp?.();
  stopApp = null;
  localStorage.clear();
  vi.restoreAllMocks();
});

async function startShell(options: { settings?: Record<string, unknown>; configure?: (bridge: FakeBridge) => void; auth?: FakeAuth } = {}) {
  vi.resetModules();
  document.body.innerHTML = '<div id="app"></div>';
  document.body.className = '';
  const bridgeModule = await import('../host/bridge');
  const { FakeBridge } = await import('../test-support/fake-bridge');
  const bridge = new FakeBridge();
  if (options.settings) bridge.seed('launcher-settings.json', options.settings);
  options.configure?.(bridge);
  bridgeModule.setTransport(bridge);
  bridgeModule.setPathModuleLoader(() => import('../host/path-service'));
  const app = await import('./app');
  const { shell } = await import('../context/shell-state');
  const i18n = await import('../i18n/i18n');
  stopApp = app.resetAppForTests;
  app.startApp({ backendUrl: config.backendUrl, auth: options.auth ?? null, storage: localStorage });
  return { bridge, app, shell, i18n };
}

const $ = <T extends Element = HTMLElement>(selector: string) => document.querySelector<T>(selector);
const texts = (selector: string) => [...document.querySelectorAll(selector)].map((element) => element.textContent?.trim());
const rendered = () => vi.waitFor(() => expect($('.launcher-shell')).not.toBeNull());

async function choose(select: HTMLSelectElement, value: string) {
  select.focus();
  select.value = value;
  select.dispatchEvent(new Event('change', { bubbles: true }));
}

describe('start-up', () => {
  it('shows nothing until the platform and the language have settled, then starts in the saved language', async () => {
    const platform = deferred<unknown>();
    await startShell({
      settings: { 'launcher-language': 'es' },
      configure: (bridge) => bridge.on('launcher_platform', () => platform.promise),
    });
    await new Promise((resolve) => setTimeout(resolve, 20));
    expect($('#app')?.innerHTML).toBe('');
    platform.resolve({ platform: 'linux', architecture: 'x86_64' });
    await rendered();
    expect(texts('.nav-label')).toEqual(['Inicio', 'Mi biblioteca', 'Mi cuenta', 'Configuración', 'Ayuda']);
    expect(document.documentElement.lang).toBe('es');
    expect($('.nav-button.is-active')?.getAttribute('aria-current')).toBe('page');
  });

  it('falls back to online-only mode when the platform cannot be identified', async () => {
    const warn = vi.spyOn(console, 'warn').mockImplementation(() => undefined);
    const { app } = await startShell({ configure: (bridge) => bridge.fail('launcher_platform', 'no core') });
    await rendered();
    expect(warn).toHaveBeenCalledWith('Could not identify the launcher platform. Local games are unavailable.');

    app.navigate('library');
    expect(document.querySelectorAll('[data-play-online]')).toHaveLength(3);
    expect(document.querySelectorAll('[data-season-action], [data-status-box]')).toHaveLength(0);

    app.navigate('settings');
    expect(texts('.settings-card .card-title')).toEqual(['Updates']);
    expect($('#language-card .field-label')?.textContent).toBe('Launcher language');
  });

  it('marks the Android body class only on Android', async () => {
    await startShell({ configure: (bridge) => bridge.on('launcher_platform', () => ({ platform: 'android', architecture: 'aarch64' })) });
    await rendered();
    expect(document.body.classList.contains('android-launcher')).toBe(true);
  });
});

describe('signed-in user', () => {
  it('shows the cached user on an offline start when the first event has no session', async () => {
    localStorage.setItem(SESSION_KEY, storedSession(USER_A, 'Edrin'));
    const auth = new FakeAuth();
    await startShell({ auth });
    await rendered();
    expect(texts('.account-preview-user')).toEqual(['Guest']);
    auth.emit('INITIAL_SESSION', null);
    expect(texts('.account-preview-user, .account-preview-status')).toEqual(['Edrin', 'Signed in']);
    // A repeated initial event changes nothing; a sign-out does.
    auth.emit('INITIAL_SESSION', { user: { id: USER_B } });
    expect(texts('.account-preview-user')).toEqual(['Edrin']);
    auth.emit('SIGNED_OUT', null);
    expect(texts('.account-preview-user, .account-preview-status')).toEqual(['Guest', 'Not signed in']);
  });

  it('ignores a cached session that names another user than the one read at start', async () => {
    localStorage.setItem(SESSION_KEY, storedSession(USER_A, 'Edrin'));
    const auth = new FakeAuth();
    await startShell({ auth });
    await rendered();
    localStorage.setItem(SESSION_KEY, storedSession(USER_B, 'Mallory'));
    auth.emit('INITIAL_SESSION', null);
    expect(texts('.account-preview-user')).toEqual(['Guest']);
  });

  it('shows "Varkhold player" for a username that fails the rule, and hides a portrait image that fails', async () => {
    const auth = new FakeAuth();
    await startShell({ auth });
    await rendered();
    auth.emit('SIGNED_IN', { user: { id: USER_A, user_metadata: { username: '.x', avatar_id: 'raven' } } });
    expect(texts('.account-preview-user')).toEqual(['Varkhold player']);
    const image = $<HTMLImageElement>('.account-preview .avatar-image');
    expect(image?.getAttribute('src')).toBe('/images/avatars/raven.jpg');
    image?.dispatchEvent(new Event('error'));
    expect($('.account-preview .avatar-image')).toBeNull();
    expect(texts('.account-preview .avatar-initials')).toEqual(['VK']);
  });
});

describe('full renders', () => {
  it('keep the focused control and the scroll position when an authentication event redraws the same page', async () => {
    const auth = new FakeAuth();
    const { app } = await startShell({ auth });
    await rendered();
    app.navigate('settings');
    const selector = '#language-select';
    const select = $<HTMLSelectElement>(selector)!;
    select.focus();
    $('.page-content')!.scrollTop = 200;
    auth.emit('TOKEN_REFRESHED', { user: { id: USER_A } });
    expect(texts('.account-preview-status')).toEqual(['Signed in']);
    expect($(selector)).not.toBe(select);
    expect(document.activeElement).toBe($(selector));
    expect($('.page-content')!.scrollTop).toBe(200);

    // A new page starts at its top, with the focus the navigation gives it.
    app.navigate('help', { focusNav: true });
    expect($('.page-content')!.scrollTop).toBe(0);
    expect(document.activeElement).toBe($('[data-nav="help"]'));
  });
});

describe('open dialogs', () => {
  it('stay open through a redraw of the same page and player, a running save included, and close for another player', async () => {
    localStorage.setItem(SESSION_KEY, storedSession(USER_A, 'Edrin'));
    const auth = new FakeAuth();
    const { app } = await startShell({ auth });
    const accountPage = await import('../pages/account-page');
    const put = deferred<{ status: number; body: unknown }>();
    const session = { access_token: 'token-a', user: { id: USER_A } };
    accountPage.setAccountBackendForTests({
      signUp: async () => undefined,
      signIn: async () => undefined,
      signOut: async () => undefined,
      currentSession: async () => session,
      refreshSession: async () => ({ user: { id: USER_A }, session }),
      userEndpoint: (method) => (method === 'PUT' ? put.promise : Promise.resolve({ status: 200, body: { id: USER_A } })),
    });
    await rendered();
    const signedIn = { user: { id: USER_A, email: 'p@example.org', user_metadata: { username: 'Edrin' } } };
    auth.emit('SIGNED_IN', signedIn);
    app.navigate('account');
    $<HTMLButtonElement>('#change-avatar-button')!.click();
    const choices = () => [...document.querySelectorAll<HTMLButtonElement>('.avatar-choice')];
    choices()[5]!.click();
    $<HTMLButtonElement>('[data-picker-save]')!.click();

    // The hourly refresh (or the save's own) redraws the page while the save waits.
    auth.emit('TOKEN_REFRESHED', signedIn);
    expect($('.avatar-picker')).not.toBeNull();
    expect($('[data-picker-save]')?.textContent).toBe('Saving...');
    expect(choices()[5]!.getAttribute('aria-checked')).toBe('true');
    expect($('#change-avatar-button')?.getAttribute('aria-expanded')).toBe('true');

    // A failure found afterwards is shown where the player is looking.
    put.resolve({ status: 500, body: {} });
    await vi.waitFor(() => expect($('.avatar-picker-result')?.textContent).toBe('Could not save your avatar. Please try again.'));
    expect(choices()[5]!.getAttribute('aria-checked')).toBe('true');

    auth.emit('SIGNED_IN', { user: { id: USER_B } });
    expect($('.avatar-picker')).toBeNull();
    accountPage.setAccountBackendForTests(null);
  });
});

describe('language switch', () => {
  it('re-renders everything in the new language without a reload and gives the selector its focus back', async () => {
    const { app, bridge } = await startShell();
    await rendered();
    app.navigate('settings');
    const shellBefore = $('.launcher-shell');
    await choose($<HTMLSelectElement>('#language-select')!, 'de');
    // While saving, the flag still shows the language in use.
    expect($('#language-status')?.textContent).toBe('Saving language...');
    expect($<HTMLImageElement>('#language-flag')?.getAttribute('src')).toBe('/images/flags/en.svg');
    await vi.waitFor(() => expect($('#language-status')?.textContent).toBe('Sprache gespeichert.'));
    expect($('.launcher-shell')).not.toBe(shellBefore);
    expect(texts('.nav-label')).toEqual(['Startseite', 'Meine Bibliothek', 'Mein Konto', 'Einstellungen', 'Hilfe']);
    expect($('.page-title')?.textContent).toBe('Einstellungen');
    expect(document.documentElement.lang).toBe('de');
    expect(document.activeElement?.id).toBe('language-select');
    expect($<HTMLSelectElement>('#language-select')?.disabled).toBe(false);
    expect($<HTMLImageElement>('#language-flag')?.getAttribute('src')).toBe('/images/flags/de.svg');
    expect(bridge.saved.get('launcher-settings.json')).toEqual({ 'launcher-language': 'de' });

    await choose($<HTMLSelectElement>('#language-select')!, 'en');
    await vi.waitFor(() => expect($('#language-status')?.textContent).toBe('Language saved.'));
    expect(texts('.nav-label')[0]).toBe('Home');
  });

  it('stays in the old language, with the selector and flag back, when saving fails', async () => {
    const { app, bridge } = await startShell({ settings: { 'launcher-language': 'es' } });
    await rendered();
    app.navigate('settings');
    bridge.fail('store.save', 'read-only file system');
    vi.spyOn(console, 'warn').mockImplementation(() => undefined);
    await choose($<HTMLSelectElement>('#language-select')!, 'de');
    await vi.waitFor(() => expect($('#language-status')?.textContent).toBe('No se pudo guardar tu idioma. Volvé a intentarlo.'));
    expect($('#language-status')?.classList.contains('is-error')).toBe(true);
    expect($<HTMLSelectElement>('#language-select')?.value).toBe('es');
    expect($<HTMLImageElement>('#language-flag')?.getAttribute('src')).toBe('/images/flags/es.svg');
    expect(texts('.nav-label')[0]).toBe('Inicio');
    expect(bridge.saved.get('launcher-settings.json')).toEqual({ 'launcher-language': 'es' });
  });

  it('resets the selector when it reports a value outside the three languages', async () => {
    const { app, bridge } = await startShell();
    await rendered();
    app.navigate('settings');
    const select = $<HTMLSelectElement>('#language-select')!;
    const french = document.createElement('option');
    french.value = 'fr';
    select.append(french);
    await choose(select, 'fr');
    expect(select.value).toBe('en');
    expect(bridge.callsOf('store.set')).toEqual([]);
  });
});

describe('Settings page', () => {
  it('shows the defaults for invalid stored values', async () => {
    const { app } = await startShell({
      settings: {
        'launcher-language': 'fr',
        'game-launch-behavior': 'hide',
        'automatic-updates-enabled': 'true',
        'game-install-directory': '   ',
      },
    });
    await rendered();
    app.navigate('settings');
    await vi.waitFor(() => expect($('#install-folder-kind')?.textContent).toBe('Default installation location'));
    expect($<HTMLSelectElement>('#language-select')?.value).toBe('en');
    expect($('#install-folder-path')?.textContent).toBe('/home/player/Games/Varkhold');
    await vi.waitFor(() => expect($<HTMLSelectElement>('#launch-behavior')?.disabled).toBe(false));
    expect($<HTMLSelectElement>('#launch-behavior')?.value).toBe('keep-open');
    expect($<HTMLInputElement>('#automatic-updates')?.checked).toBe(false);
    expect($<HTMLInputElement>('#automatic-updates')?.disabled).toBe(false);
  });

  it('chooses an installation folder, reports a cancelled choice, and restores the default', async () => {
    const { app, bridge } = await startShell({ settings: { 'game-install-directory': '/srv/old' } });
    await rendered();
    app.navigate('settings');
    await vi.waitFor(() => expect($('#install-folder-path')?.textContent).toBe('/srv/old'));

    bridge.dialogAnswers.push('/srv/new');
    $<HTMLButtonElement>('#install-browse')?.click();
    await vi.waitFor(() => expect($('#install-status')?.textContent).toBe('Installation folder updated successfully.'));
    expect(bridge.callsOf('dialog.open')[0]).toEqual({
      directory: true,
      multiple: false,
      title: 'Choose Varkhold installation folder',
      defaultPath: '/srv/old',
    });
    expect($('#install-folder-path')?.textContent).toBe('/srv/new');
    expect($('#install-folder-kind')?.textContent).toBe('Custom installation location');

    $<HTMLButtonElement>('#install-browse')?.click();
    await vi.waitFor(() => expect($('#install-status')?.textContent).toBe('Folder selection cancelled.'));

    bridge.fail('store.save', 'disk full');
    $<HTMLButtonElement>('#install-restore')?.click();
    await vi.waitFor(() => expect($('#install-status')?.textContent).toBe('Could not restore default folder: disk full'));

    $<HTMLButtonElement>('#install-restore')?.click();
    await vi.waitFor(() => expect($('#install-status')?.textContent).toBe('Default installation folder restored.'));
    expect($('#install-folder-kind')?.textContent).toBe('Default installation location');
    expect(bridge.saved.get('launcher-settings.json')).toEqual({});
  });

  it('saves the launch behaviour, and puts the previous one back when saving fails', async () => {
    const { app, bridge } = await startShell({ settings: { 'game-launch-behavior': 'minimize' } });
    await rendered();
    app.navigate('settings');
    const select = () => $<HTMLSelectElement>('#launch-behavior')!;
    await vi.waitFor(() => expect(select().disabled).toBe(false));
    expect(select().value).toBe('minimize');

    await choose(select(), 'close');
    await vi.waitFor(() => expect($('#launch-status')?.textContent).toBe('Preference saved.'));
    expect(bridge.saved.get('launcher-settings.json')).toMatchObject({ 'game-launch-behavior': 'close' });

    bridge.fail('store.save', 'disk full');
    vi.spyOn(console, 'warn').mockImplementation(() => undefined);
    await choose(select(), 'keep-open');
    await vi.waitFor(() => expect($('#launch-status')?.textContent).toBe('Could not save your game launch preference. Please try again.'));
    expect(select().value).toBe('close');
    expect(bridge.saved.get('launcher-settings.json')).toMatchObject({ 'game-launch-behavior': 'close' });
  });

  it('leaves the launch selector disabled with an error when the preference cannot be read', async () => {
    const { app, bridge } = await startShell();
    await rendered();
    bridge.fail('store.get', 'I/O error', { when: (args) => args.key === 'game-launch-behavior' });
    vi.spyOn(console, 'warn').mockImplementation(() => undefined);
    app.navigate('settings');
    await vi.waitFor(() =>
      expect($('#launch-status')?.textContent).toBe('Could not load your game launch preference. Reopen Settings to try again.'),
    );
    expect($<HTMLSelectElement>('#launch-behavior')?.disabled).toBe(true);
  });

  it('saves the automatic-updates preference and tells the updater', async () => {
    const { app, bridge } = await startShell();
    await rendered();
    app.navigate('settings');
    const { launcherUpdater } = await import('../updater/launcher-updater');
    const checkbox = () => $<HTMLInputElement>('#automatic-updates')!;
    await vi.waitFor(() => expect(checkbox().disabled).toBe(false));
    checkbox().click();
    await vi.waitFor(() => expect($('#launcher-update-status')?.textContent).toBe('Preference saved.'));
    expect(bridge.saved.get('launcher-settings.json')).toEqual({ 'automatic-updates-enabled': true });
    expect(launcherUpdater.getState().automatic).toBe(true);

    bridge.fail('store.save', 'disk full');
    vi.spyOn(console, 'warn').mockImplementation(() => undefined);
    checkbox().click();
    await vi.waitFor(() => expect($('#launcher-update-status')?.textContent).toBe('Could not save your update preference. Please try again.'));
    expect(checkbox().checked).toBe(true);
  });
});

describe('navigation and Play Online', () => {
  it('shows the coming-soon message for a season without an online version', async () => {
    const { app, bridge } = await startShell();
    await rendered();
    app.navigate('library');
    const button = document.createElement('button');
    button.dataset.playOnline = '4';
    $('.library-grid')?.append(button);
    button.click();
    await vi.waitFor(() => expect(bridge.callsOf('dialog.message')).toEqual([{ message: 'Season 4: Online version coming soon!' }]));
  });

  it('goes to the page of a navigation button and keeps the focus on it', async () => {
    await startShell();
    await rendered();
    $<HTMLButtonElement>('[data-nav="help"]')?.click();
    expect($('.page-title')?.textContent).toBe('Help & contact');
    expect(document.activeElement?.getAttribute('data-nav')).toBe('help');
    $<HTMLButtonElement>('[data-faq-page="settings"]')?.click();
    expect($('.page-title')?.textContent).toBe('Settings');
  });
});
