// The shell, the Settings page and the theme in Chromium, against the bridge process.

import { join } from 'node:path';
import type { Browser, Page } from 'playwright-core';
import { afterAll, beforeAll, describe, expect, it } from 'vitest';
import { launchBrowser, openLauncher, readStoreFile, serveDist, type LauncherPage } from './support/harness';

const PAGES = ['home', 'library', 'account', 'settings', 'help'] as const;

let browser: Browser;
let server: Awaited<ReturnType<typeof serveDist>>;

beforeAll(async () => {
  browser = await launchBrowser();
  server = await serveDist();
});

afterAll(async () => {
  await browser?.close();
  await server?.close();
});

async function withLauncher(options: Parameters<typeof openLauncher>[1] extends infer O ? Partial<O> : never, run: (launcher: LauncherPage) => Promise<void>) {
  const launcher = await openLauncher(browser, { origin: server.origin, ...options });
  try {
    await run(launcher);
    expect(await policyViolations(launcher.page)).toEqual([]);
    expect(launcher.consoleErrors).toEqual([]);
  } finally {
    await launcher.close();
  }
}

const policyViolations = (page: Page) => page.evaluate(() => (window as unknown as { __cspViolations: string[] }).__cspViolations);
const missingTranslations = (page: Page) =>
  page.evaluate(() => (window as unknown as { __VARKHOLD_MISSING_TRANSLATIONS__: () => string[] }).__VARKHOLD_MISSING_TRANSLATIONS__());
const navLabels = (page: Page) => page.locator('.nav-label').allTextContents();

describe('shell', () => {
  it('renders every page in all three languages with no missing translation', async () => {
    for (const language of ['en', 'es', 'de'] as const) {
      await withLauncher({ stores: { 'launcher-settings.json': { 'launcher-language': language } } }, async ({ page }) => {
        expect(await page.getAttribute('html', 'lang')).toBe(language);
        for (const id of PAGES) {
          await page.click(`[data-nav="${id}"]`);
          await expect.poll(() => page.getAttribute(`[data-nav="${id}"]`, 'aria-current')).toBe('page');
        }
        expect(await missingTranslations(page)).toEqual([]);
      });
    }
  });

  it('switches the language without a reload, stores it through the bridge and starts in it next time', async () => {
    await withLauncher({}, async ({ page, bridge }) => {
      await page.evaluate(() => Object.assign(window, { __sameDocument: true }));
      await page.click('[data-nav="settings"]');
      await page.focus('#language-select');
      await page.selectOption('#language-select', 'es');
      await expect.poll(() => page.textContent('#language-status')).toBe('Idioma guardado.');
      expect(await navLabels(page)).toEqual(['Inicio', 'Mi biblioteca', 'Mi cuenta', 'Configuración', 'Ayuda']);
      expect(await page.evaluate(() => document.activeElement?.id)).toBe('language-select');
      expect(await readStoreFile(bridge, 'launcher-settings.json')).toEqual({ 'launcher-language': 'es' });

      await page.selectOption('#language-select', 'de');
      await expect.poll(() => page.textContent('#language-status')).toBe('Sprache gespeichert.');
      await page.selectOption('#language-select', 'en');
      await expect.poll(() => page.textContent('#language-status')).toBe('Language saved.');
      expect(await page.evaluate(() => (window as unknown as { __sameDocument?: boolean }).__sameDocument)).toBe(true);

      await page.selectOption('#language-select', 'de');
      await expect.poll(() => page.textContent('#language-status')).toBe('Sprache gespeichert.');
      await page.reload();
      await page.waitForSelector('.launcher-shell');
      expect(await navLabels(page)).toEqual(['Startseite', 'Meine Bibliothek', 'Mein Konto', 'Einstellungen', 'Hilfe']);
    });
  });

  it('reads invalid stored settings as their defaults', async () => {
    const stores = {
      'launcher-settings.json': {
        'launcher-language': 'fr',
        'game-launch-behavior': 'hide',
        'automatic-updates-enabled': 'true',
        'game-install-directory': '   ',
      },
    };
    await withLauncher({ stores }, async ({ page, bridge }) => {
      await page.click('[data-nav="settings"]');
      await expect.poll(() => page.textContent('#install-folder-kind')).toBe('Default installation location');
      expect(await page.textContent('#install-folder-path')).toBe(join(bridge.home, 'Games', 'Varkhold'));
      expect(await page.inputValue('#language-select')).toBe('en');
      await expect.poll(() => page.isEnabled('#launch-behavior')).toBe(true);
      expect(await page.inputValue('#launch-behavior')).toBe('keep-open');
      await expect.poll(() => page.isEnabled('#automatic-updates')).toBe(true);
      expect(await page.isChecked('#automatic-updates')).toBe(false);
    });
  });

  it('changes the installation folder through the folder chooser and restores the default', async () => {
    await withLauncher({}, async ({ page, bridge, recorded }) => {
      await page.click('[data-nav="settings"]');
      await expect.poll(() => page.textContent('#install-folder-kind')).toBe('Default installation location');
      const chosen = join(bridge.home, 'Spiele');
      await bridge.invoke('bridge.queue_dialog_answer', { value: chosen });
      await page.click('#install-browse');
      await expect.poll(() => page.textContent('#install-status')).toBe('Installation folder updated successfully.');
      expect(await page.textContent('#install-folder-path')).toBe(chosen);
      expect(recorded.find((entry) => entry.cmd === 'dialog.open')?.args).toMatchObject({
        directory: true,
        multiple: false,
        title: 'Choose Varkhold installation folder',
      });
      expect(await readStoreFile(bridge, 'launcher-settings.json')).toEqual({ 'game-install-directory': chosen });

      await page.click('#install-browse');
      await expect.poll(() => page.textContent('#install-status')).toBe('Folder selection cancelled.');

      await page.click('#install-restore');
      await expect.poll(() => page.textContent('#install-status')).toBe('Default installation folder restored.');
      expect(await readStoreFile(bridge, 'launcher-settings.json')).toEqual({});
    });
  });

  it('saves the launch behaviour and the automatic-updates preference', async () => {
    const stores = { 'launcher-settings.json': { 'automatic-updates-enabled': true } };
    await withLauncher({ stores }, async ({ page, bridge }) => {
      await page.click('[data-nav="settings"]');
      await expect.poll(() => page.isEnabled('#launch-behavior')).toBe(true);
      await page.selectOption('#launch-behavior', 'minimize');
      await expect.poll(() => page.textContent('#launch-status')).toBe('Preference saved.');
      await expect.poll(() => page.isEnabled('#automatic-updates')).toBe(true);
      expect(await page.isChecked('#automatic-updates')).toBe(true);
      // The start-up check has ended one way or the other; switching off starts nothing new.
      await expect.poll(() => page.textContent('#launcher-update-status')).not.toMatch(/^(Loading|Checking)/);
      await page.uncheck('#automatic-updates');
      // After the updater's own words when the start-up check failed, which the message never hides.
      await expect.poll(() => page.textContent('#launcher-update-status')).toMatch(/(^|\. )Preference saved\.$/);
      expect(await readStoreFile(bridge, 'launcher-settings.json')).toEqual({
        'automatic-updates-enabled': false,
        'game-launch-behavior': 'minimize',
      });
    });
  });

  it('shows the running version once the launcher reports it, and its own until then', async () => {
    await withLauncher({}, async ({ page, bridge }) => {
      const answer = await bridge.call('launcher_update_info');
      const version = 'ok' in answer ? (answer.ok as { version: string }).version : '1.0.8';
      await expect.poll(() => page.textContent('#launcher-version-line')).toBe(`Launcher ${version}`);
    });
  });
});

describe('theme', () => {
  const columns = (page: Page) =>
    page.$eval('.library-grid', (grid) => getComputedStyle(grid).gridTemplateColumns.split(' ').filter(Boolean).length);

  it('lays the library out in three, two or one columns by the width it has', async () => {
    await withLauncher({ viewport: { width: 1100, height: 700 } }, async ({ page }) => {
      await page.click('[data-nav="library"]');
      expect(await columns(page)).toBe(3);
      await page.setViewportSize({ width: 800, height: 600 });
      expect(await columns(page)).toBe(2);
      // The grid follows the width it is given, not the window's.
      await page.setViewportSize({ width: 1100, height: 700 });
      for (const [width, expected] of [[780, 3], [779, 2], [700, 2], [540, 2], [539, 1], [500, 1]] as const) {
        await page.$eval('.library-page', (element, value) => {
          (element as HTMLElement).style.width = `${value}px`;
        }, width);
        expect(await columns(page), `${width}px`).toBe(expected);
      }
    });
  });

  it('uses the palette, type and shell measures', async () => {
    await withLauncher({}, async ({ page }) => {
      const style = await page.evaluate(() => {
        const css = (selector: string) => getComputedStyle(document.querySelector(selector)!);
        return {
          font: css('body').fontFamily,
          body: css('body').color,
          sidebar: css('.sidebar').width,
          sidebarBorder: css('.sidebar').borderRightColor,
          topBar: css('.top-bar').minHeight,
          active: css('.nav-button.is-active').color,
        };
      });
      expect(style).toEqual({
        font: 'Georgia, "Times New Roman", serif',
        body: 'rgb(244, 228, 206)',
        sidebar: '215px',
        sidebarBorder: 'rgb(101, 70, 47)',
        topBar: '59px',
        active: 'rgb(255, 228, 172)',
      });
      await page.setViewportSize({ width: 850, height: 600 });
      expect(await page.$eval('.sidebar', (element) => getComputedStyle(element).width)).toBe('165px');
    });
  });

  it('keeps hidden elements hidden, and stops the progress sweep when reduced motion is asked for', async () => {
    await withLauncher({ reducedMotion: 'reduce' }, async ({ page }) => {
      const result = await page.evaluate(() => {
        const probe = document.createElement('div');
        probe.innerHTML =
          '<div class="status-box" hidden></div><div class="progress-bar is-indeterminate"><span class="progress-fill"></span></div>';
        document.body.append(probe);
        const box = probe.querySelector('.status-box')!;
        const fill = probe.querySelector('.progress-fill')!;
        return { box: getComputedStyle(box).display, animation: getComputedStyle(fill).animationName, fill: getComputedStyle(fill).visibility };
      });
      expect(result).toEqual({ box: 'none', animation: 'none', fill: 'hidden' });
    });
  });

  it('keeps the launcher-update notice above the online game view', async () => {
    await withLauncher({}, async ({ page }) => {
      const onTop = await page.evaluate(() => {
        document.body.classList.add('game-mode');
        const view = document.createElement('div');
        view.className = 'online-view';
        document.querySelector('.page-content')?.append(view);
        const notice = document.querySelector<HTMLElement>('.update-notice')!;
        notice.hidden = false;
        notice.querySelector('.update-notice-text')!.textContent = 'Downloading';
        const box = notice.getBoundingClientRect();
        const hit = document.elementFromPoint(box.left + box.width / 2, box.top + box.height / 2);
        return { notice: notice.contains(hit), sidebar: getComputedStyle(document.querySelector('.sidebar')!).display };
      });
      expect(onTop).toEqual({ notice: true, sidebar: 'none' });
    });
  });

  it('draws borders and the home button with system colours in forced-colours mode', async () => {
    await withLauncher({}, async ({ page }) => {
      const heroBorder = () => page.$eval('.hero-button', (button) => getComputedStyle(button).borderTopStyle);
      expect(await heroBorder()).toBe('none');
      await page.emulateMedia({ forcedColors: 'active' });
      expect(await heroBorder()).toBe('solid');
    });
  });
});
