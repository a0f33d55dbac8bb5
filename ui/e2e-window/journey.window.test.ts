// The launcher in its own window (WebKitGTK under Xvfb): the first journey a player takes.

import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { afterEach, describe, expect, it } from 'vitest';
import { LauncherWindow } from './support/launcher-window';

const PAGES = ['home', 'library', 'account', 'settings', 'help'] as const;
const screenshotDir = process.env.VARKHOLD_SCREENSHOT_DIR ?? join(tmpdir(), 'varkhold-window-screenshots');

let launcher: LauncherWindow | null = null;

afterEach(async () => {
  await launcher?.quit();
  launcher = null;
});

async function navLabels(window: LauncherWindow): Promise<string[]> {
  return window.run('return [...document.querySelectorAll(".nav-label")].map((label) => label.textContent);');
}

async function chooseLanguage(window: LauncherWindow, language: string, saved: string): Promise<void> {
  await window.click(`#language-select option[value="${language}"]`);
  await window.waitFor(async () => (await window.text('#language-status')) === saved, `"${saved}"`);
}

/** The Settings page with its selects, as the X server shows the window. */
async function settingsShot(window: LauncherWindow, language: string): Promise<void> {
  await window.waitFor(() => window.run('return [...document.images].every((image) => image.complete);'), 'the images');
  const shot = join(screenshotDir, `launcher-window-settings-${language}.png`);
  await window.screenshot(shot);
  console.info(`screenshot: ${shot}`);
}

describe('the launcher window', () => {
  it('starts, shows every page, switches the language and answers the page, with nothing refused by its policy', async () => {
    launcher = await LauncherWindow.start();
    expect(await launcher.driver.getTitle()).toBe('Varkhold Launcher');
    expect(await launcher.driver.getCurrentUrl()).toBe('varkhold://app/index.html');

    for (const page of PAGES) {
      await launcher.goTo(page);
      expect((await launcher.text('.page-content h1')) ?? '', page).not.toBe('');
    }

    await launcher.goTo('settings');
    // The selects wear the theme, not the toolkit's grey face.
    expect(await launcher.run('return getComputedStyle(document.getElementById("language-select")).appearance;')).toBe('none');
    await settingsShot(launcher, 'en');
    await chooseLanguage(launcher, 'es', 'Idioma guardado.');
    await settingsShot(launcher, 'es');
    expect(await navLabels(launcher)).toEqual(['Inicio', 'Mi biblioteca', 'Mi cuenta', 'Configuración', 'Ayuda']);
    expect(await launcher.run('return document.documentElement.lang;')).toBe('es');
    expect(await launcher.readStore('launcher-settings.json')).toEqual({ 'launcher-language': 'es' });
    await chooseLanguage(launcher, 'de', 'Sprache gespeichert.');
    expect(await navLabels(launcher)).toEqual(['Startseite', 'Meine Bibliothek', 'Mein Konto', 'Einstellungen', 'Hilfe']);
    await settingsShot(launcher, 'de');

    // The page's own bridge, answered by the core and by the window's permission rules.
    expect(await launcher.invoke('launcher_platform')).toEqual({ ok: { platform: 'linux', architecture: 'x86_64' } });
    expect(await launcher.invoke('window.set_size', { width: 500, height: 400 })).toEqual({
      error: 'Not allowed: `window.set_size` is outside the main window\'s permissions',
    });

    await launcher.goTo('home');
    await launcher.waitFor(() => launcher!.run('return [...document.images].every((image) => image.complete);'), 'the images');
    const shot = join(screenshotDir, 'launcher-window-home-de.png');
    await launcher.screenshot(shot);
    console.info(`screenshot: ${shot}`);

    expect(await launcher.policyViolations()).toEqual([]);
  });
});
