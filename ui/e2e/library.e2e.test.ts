// The library against its own live devstack: a guest downloads, installs and plays a season
// (the demo game opens its window on a private X display), cancels a download, meets a
// download the backend refuses, and plays a season's web build inside the window.

import { readFile, writeFile } from 'node:fs/promises';
import { createServer, type Server } from 'node:https';
import type { AddressInfo } from 'node:net';
import { join } from 'node:path';
import type { Page } from 'playwright-core';
import { beforeAll, describe, expect, it } from 'vitest';
import type { LauncherPage } from './support/harness';
import { useLiveSuite } from './support/live-suite';

const SETTINGS = 'launcher-settings.json';
/** Page steps wait this long; the machine may be busy with builds. */
const SLOW = { timeout: 15_000 };
/** How long the core waits for a game's window in these tests. */
const GAME_START_LIMIT_MS = 4000;

const suite = useLiveSuite({ stack: { demoGame: true }, games: { startLimitMs: GAME_START_LIMIT_MS }, checks: { consoleErrors: true } });
const { withLauncher } = suite;

beforeAll(async () => {
  // Updates of the installed seasons are not this file's subject: the cards keep "Play".
  for (const season of [1, 2, 3] as const) await suite.stack.setGameUpdatePublished(season, false);
});

const statusOf = (page: Page, season: number) => page.textContent(`[data-status-box="${season}"] .status-box-text`);
const buttonOf = (page: Page, season: number) => page.textContent(`[data-season-action="${season}"]`);
const windowCalls = (launcher: LauncherPage) => launcher.recorded.map((entry) => entry.cmd).filter((cmd) => cmd.startsWith('window.'));

/** Sets a launcher preference the way the Settings page does, through the store service. */
async function setPreference(page: Page, key: string, value: unknown): Promise<void> {
  await page.evaluate(
    async ([file, name, stored]) => {
      const bridge = (window as unknown as { __VARKHOLD_TEST_BRIDGE__: { invoke(cmd: string, args: unknown): Promise<unknown> } }).__VARKHOLD_TEST_BRIDGE__;
      await bridge.invoke('store.set', { path: file, key: name, value: stored });
    },
    [SETTINGS, key, value] as const,
  );
}

describe('the library against a live devstack', () => {
  it('lets a guest download, install and play Season 1, minimising the launcher, and leaves the window alone for a game that never shows one', async () => {
    await withLauncher({ stores: { [SETTINGS]: { 'game-launch-behavior': 'minimize' } } }, async (launcher) => {
      const { page, bridge } = launcher;
      await page.click('[data-nav="library"]');
      await expect.poll(() => statusOf(page, 1), SLOW).toBe('Not installed.');
      expect(await buttonOf(page, 1)).toBe('Download');

      // Every phase the card passes through is seen by the status line.
      await page.evaluate(() => {
        const seen: string[] = [];
        (window as unknown as { __phases: string[] }).__phases = seen;
        const line = document.querySelector('[data-status-box="1"] .status-box-text')!;
        new MutationObserver(() => {
          const text = line.textContent ?? '';
          if (seen[seen.length - 1] !== text) seen.push(text);
        }).observe(line, { childList: true, characterData: true, subtree: true });
      });
      await page.click('[data-season-action="1"]');
      await expect.poll(() => statusOf(page, 1), { timeout: 60_000 }).toBe('Ready to play.');
      expect(await buttonOf(page, 1)).toBe('Play');
      const phases = await page.evaluate(() => (window as unknown as { __phases: string[] }).__phases);
      expect(phases[0]).toBe('Checking installation...');
      expect(phases).toContain('Requesting download authorization...');
      expect(phases).toContain('Verifying download...');
      expect(phases[phases.length - 1]).toBe('Ready to play.');

      // The game reports what it was started with, and ends on its own.
      const seasonFolder = join(bridge.home, 'Games', 'Varkhold', 'Season 1');
      await writeFile(join(seasonFolder, 'demo-game.conf'), 'behaviour=window\nlifetime_ms=3000\nreport=launch-report.txt\n');
      await page.click('[data-season-action="1"]');
      await expect.poll(() => windowCalls(launcher), { timeout: 30_000 }).toEqual(['window.minimize']);
      await expect.poll(() => statusOf(page, 1), SLOW).toBe('Ready to play.');
      expect(await readFile(join(seasonFolder, 'launch-report.txt'), 'utf8')).toContain('VK_LAUNCHER_MODE=1');

      // A game that never shows a window: the launcher stays as it is, whatever the preference.
      await writeFile(join(seasonFolder, 'demo-game.conf'), 'behaviour=silent\nlifetime_ms=8000\n');
      await setPreference(page, 'game-launch-behavior', 'close');
      await page.click('[data-season-action="1"]');
      await expect
        .poll(() => statusOf(page, 1), { timeout: GAME_START_LIMIT_MS + 20_000 })
        .toBe('The game is still starting. The launcher will stay open.');
      expect(await page.getAttribute('[data-status-box="1"]', 'class')).toBe('status-box is-warning');
      expect(windowCalls(launcher)).toEqual(['window.minimize']);
    });
  });

  it('cancels a download that is under way', async () => {
    const slow = await startSlowStorage();
    try {
      await withLauncher({ bridgeEnv: { VARKHOLD_DEV_CONNECT_TO: `storage.varkhold.localhost:443:127.0.0.1:${slow.port}` } }, async ({ page }) => {
        await page.click('[data-nav="library"]');
        await expect.poll(() => statusOf(page, 2), SLOW).toBe('Not installed.');
        await page.click('[data-season-action="2"]');
        const cancel = page.locator('[data-cancel-download="2"]');
        await cancel.waitFor({ state: 'visible', timeout: 30_000 });
        expect(await page.getAttribute('[data-status-box="2"]', 'class')).toBe('status-box is-cancellable');
        expect(await page.getAttribute('[data-status-box="2"] .progress-bar', 'aria-label')).toBe('Download progress');
        expect(await page.textContent('[data-status-box="2"] .progress-percent')).toMatch(/^\d+\.\d%$/);
        await cancel.click();
        await expect.poll(() => statusOf(page, 2), { timeout: 30_000 }).toBe('Download cancelled.');
        expect(await buttonOf(page, 2)).toBe('Download');
        expect(await page.isEnabled('[data-season-action="2"]')).toBe(true);
      });
    } finally {
      await slow.close();
    }
  });

  it('shows the text for a download the backend refuses, in the player’s language', async () => {
    await suite.stack.fault({ function: 'launcher-download', status: 404, body: { ok: false, code: 'RELEASE_NOT_PUBLISHED' } });
    await withLauncher({ stores: { [SETTINGS]: { 'launcher-language': 'es' } } }, async ({ page }) => {
      await page.click('[data-nav="library"]');
      await expect.poll(() => statusOf(page, 3), SLOW).toBe('No instalado.');
      await page.click('[data-season-action="3"]');
      await expect
        .poll(() => statusOf(page, 3), SLOW)
        .toBe('No se pudo completar la operación: Todavía no hay una descarga publicada para esta temporada.');
      expect(await page.getAttribute('[data-status-box="3"]', 'class')).toBe('status-box is-error');

      await suite.stack.setDownloads(3, false);
      try {
        await page.click('[data-season-action="3"]');
        await expect
          .poll(() => statusOf(page, 3), SLOW)
          .toBe('No se pudo completar la operación: Las descargas no están disponibles por el momento. Volvé a intentarlo en un rato.');
      } finally {
        await suite.stack.setDownloads(3, true);
      }
    });
  });

  it('plays a season online in the window with the launcher’s parameters and comes back', async () => {
    await withLauncher({ stores: { [SETTINGS]: { 'launcher-language': 'de' } } }, async ({ page }) => {
      await page.click('[data-nav="library"]');
      await page.click('[data-play-online="3"]');
      const frame = page.locator('iframe.online-frame');
      await frame.waitFor();
      expect(await frame.getAttribute('src')).toBe(`${suite.stack.webBuildOrigins[2]}/releases/4.0-launcher.20261022/index.html#vk_launcher=1&vk_language=de`);
      expect(await frame.getAttribute('sandbox')).toBe('allow-scripts allow-same-origin allow-downloads allow-modals allow-popups allow-popups-to-escape-sandbox');
      expect(await page.textContent('.online-title')).toBe('Varkhold. Staffel 3');
      // The web build read its language from the fragment.
      await expect.poll(() => page.frameLocator('iframe.online-frame').locator('body').textContent(), { timeout: 15_000 }).toContain('Varkhold');
      expect(await page.frameLocator('iframe.online-frame').locator('body').textContent()).toContain('Laternen');
      expect(await page.isVisible('.sidebar')).toBe(false);

      await page.click('[data-online-back]');
      await page.waitForSelector('.launcher-shell');
      expect(await page.getAttribute('[data-nav="home"]', 'aria-current')).toBe('page');
      expect(await page.evaluate(() => document.body.classList.contains('game-mode'))).toBe(false);
    });
  });
});

/**
 * A storage host that answers every archive request slowly and never finishes, so a download
 * is still running when the player cancels it. It uses the stack's certificate for the host.
 */
async function startSlowStorage(): Promise<{ port: number; close(): Promise<void> }> {
  const keys = join(suite.stack.stateDir, 'keys');
  const [cert, key] = await Promise.all([readFile(join(keys, 'hosts.pem')), readFile(join(keys, 'hosts.key'))]);
  const timers = new Set<NodeJS.Timeout>();
  const server: Server = createServer({ cert, key }, (_request, response) => {
    const total = 64 * 1024 * 1024;
    response.writeHead(200, { 'Content-Type': 'application/zip', 'Content-Length': String(total) });
    const piece = Buffer.alloc(256 * 1024);
    const timer = setInterval(() => response.write(piece), 200);
    timers.add(timer);
    response.on('close', () => {
      clearInterval(timer);
      timers.delete(timer);
    });
  });
  await new Promise<void>((ready) => server.listen(0, '127.0.0.1', ready));
  return {
    port: (server.address() as AddressInfo).port,
    close: () =>
      new Promise((done) => {
        for (const timer of timers) clearInterval(timer);
        server.closeAllConnections();
        server.close(() => done());
      }),
  };
}
