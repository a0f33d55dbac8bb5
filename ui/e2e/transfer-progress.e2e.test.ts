// A season card while its archive or a game update arrives: speed and time left under the
// percent during real downloads from a slowed-down storage host, and the free-space refusal.
// With VARKHOLD_SCREENSHOT_DIR set, both are also photographed in English, Spanish and German.

import { randomBytes } from 'node:crypto';
import { mkdir, mkdtemp, rm, writeFile } from 'node:fs/promises';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import type { Page } from 'playwright-core';
import { afterAll, beforeAll, describe, expect, it } from 'vitest';
import { BridgeProcess } from './support/bridge-process';
import type { LauncherPage } from './support/harness';
import { callFunction } from './support/live-stack';
import { useLiveSuite } from './support/live-suite';

const folder = process.env.VARKHOLD_SCREENSHOT_DIR;
const LANGUAGES = folder ? (['en', 'es', 'de'] as const) : (['en'] as const);
type Language = (typeof LANGUAGES)[number];
const SLOW = { timeout: 30_000 };
/** How long the slowed-down archive takes to arrive. */
const DOWNLOAD_SECONDS = 12;

const TIME_LEFT: Record<Language, RegExp> = {
  en: /^\d+ (s|min) left$/,
  es: /^faltan \d+ (s|min)$/,
  de: /^noch \d+ (s|Min\.)$/,
};
const NOT_INSTALLED: Record<Language, string> = { en: 'Not installed.', es: 'No instalado.', de: 'Nicht installiert.' };

let scratch: string;

const suite = useLiveSuite({
  // The core reports progress every quarter mebibyte or so: a game of a few megabytes that
  // does not compress gives a download with reports enough to tell a speed.
  stack: async () => {
    scratch = await mkdtemp(join(tmpdir(), 'varkhold-transfer-'));
    const game = join(scratch, 'large-game');
    await writeFile(game, randomBytes(6 * 1024 * 1024), { mode: 0o755 });
    return { gameBinary: game };
  },
  checks: { consoleErrors: true },
});

beforeAll(async () => {
  if (folder) await mkdir(folder, { recursive: true });
});

afterAll(async () => {
  if (scratch) await rm(scratch, { recursive: true, force: true });
});

const backend = (name: string, body: unknown) => callFunction(suite.stack, name, body);

/** The archive size the backend announces for a season. */
async function archiveSize(season: number): Promise<number> {
  return (await backend('launcher-download', { season, channel: 'stable', platform: 'linux' })).file_size_bytes as number;
}

function withLauncher(language: Language, run: (launcher: LauncherPage) => Promise<void>, bridge?: BridgeProcess): Promise<void> {
  return suite.withLauncher({ bridge, stores: { 'launcher-settings.json': { 'launcher-language': language } } }, run);
}

async function photograph(page: Page, season: number, name: string): Promise<void> {
  if (!folder) return;
  await page.locator(`.library-card[data-season="${season}"]`).screenshot({ path: join(folder, `${name}-card.png`) });
  await page.screenshot({ path: join(folder, `${name}-page.png`) });
}

const statusOf = (page: Page, season: number) => page.textContent(`[data-status-box="${season}"] .status-box-text`);

describe('a season card while it downloads', () => {
  for (const language of LANGUAGES) {
    it(`shows speed and time left under the percent during a slowed-down download (${language})`, async () => {
      const season = 2;
      await suite.stack.throttleStorage(Math.ceil((await archiveSize(season)) / DOWNLOAD_SECONDS));
      try {
        await withLauncher(language, async ({ page }) => {
          await page.click('[data-nav="library"]');
          await expect.poll(() => statusOf(page, season), SLOW).toBe(NOT_INSTALLED[language]);
          await page.click(`[data-season-action="${season}"]`);

          const line = page.locator(`[data-status-box="${season}"] .transfer-rate`);
          await line.waitFor({ state: 'visible', timeout: 30_000 });
          const [speed, left] = (await line.textContent())!.split(' · ');
          expect(speed).toMatch(/^\d+([.,]\d)?\u00a0(B|kB|MB)\/s$/);
          expect(left).toMatch(TIME_LEFT[language]);
          // The line sits under the percent, which is showing too.
          expect(await page.textContent(`[data-status-box="${season}"] .progress-percent`)).toMatch(/^\d+[.,]\d%$/);
          await photograph(page, season, `transfer-${language}`);

          await page.click(`[data-cancel-download="${season}"]`);
          await expect.poll(() => line.isHidden(), SLOW).toBe(true);
        });
      } finally {
        await suite.stack.throttleStorage(0);
      }
    });

    it(`shows speed and time left in the update panel while a game update downloads (${language})`, async () => {
      const bridge = await BridgeProcess.start(undefined, suite.stack.env);
      try {
        // Season 1 in its base build, straight through the core, then what its update would fetch.
        const details = await backend('launcher-download', { season: 1, channel: 'stable', platform: 'linux' });
        const root = join(bridge.home, 'Games', 'Varkhold');
        await mkdir(bridge.appDataDir, { recursive: true });
        await mkdir(root, { recursive: true });
        await bridge.invoke('download_game', { season: 1, url: details.download_url, expectedSha256: details.sha256 });
        await bridge.invoke('install_game', { installationRoot: root, season: 1, expectedSha256: details.sha256 });
        const update = await backend('launcher-game-updates', { season: 1, platform: 'linux', channel: 'stable', supportSilentUpdates: true });
        const manifest = (update.release as { manifest: unknown }).manifest;
        const inspection = (await bridge.invoke('inspect_game_update', { installationRoot: root, season: 1, manifest })) as { download_bytes: number };
        expect(inspection.download_bytes).toBeGreaterThan(0);

        await suite.stack.throttleStorage(Math.max(1, Math.ceil(inspection.download_bytes / DOWNLOAD_SECONDS)));
        await withLauncher(
          language,
          async ({ page }) => {
            await page.click('[data-nav="library"]');
            await expect.poll(() => page.isEnabled('[data-season-action="1"]'), SLOW).toBe(true);
            await page.click('[data-season-action="1"]');
            const line = page.locator('[data-game-update-slot="1"] .transfer-rate');
            await line.waitFor({ state: 'visible', timeout: 30_000 });
            const [speed, left] = (await line.textContent())!.split(' · ');
            expect(speed).toMatch(/^\d+([.,]\d)?\u00a0(B|kB|MB)\/s$/);
            expect(left).toMatch(TIME_LEFT[language]);
            await photograph(page, 1, `update-transfer-${language}`);
            // The line goes with the download; the update finishes on the new build.
            await expect.poll(() => page.isHidden('[data-game-update-slot="1"]'), { timeout: 60_000 }).toBe(true);
          },
          bridge,
        );
      } finally {
        await suite.stack.throttleStorage(0);
        await bridge.stop();
      }
    }, 120_000);

    it(`shows a free-space refusal with sizes in the locale (${language})`, async () => {
      const season = 3;
      const expected: Record<Language, string> = {
        en: 'Download and installation failed: Not enough free space in /home/player/.local/share/Varkhold: Games/downloads: 2.4\u00a0GB needed, 512.3\u00a0MB free.',
        es: 'No se pudo completar la operación: No hay suficiente espacio libre en /home/player/.local/share/Varkhold: Games/downloads: se necesitan 2,4\u00a0GB y hay 512,3\u00a0MB libres.',
        de: 'Der Vorgang konnte nicht abgeschlossen werden: Nicht genug freier Speicherplatz in /home/player/.local/share/Varkhold: Games/downloads: 2,4\u00a0GB benötigt, 512,3\u00a0MB frei.',
      };
      await withLauncher(language, async ({ page }) => {
        // The core's refusal, as it answers a download that would not fit.
        await page.evaluate(() => {
          const bridge = (window as unknown as { __VARKHOLD_TEST_BRIDGE__: { invoke(cmd: string, args: unknown): Promise<unknown> } }).__VARKHOLD_TEST_BRIDGE__;
          const forward = bridge.invoke.bind(bridge);
          bridge.invoke = (cmd, args) =>
            cmd === 'download_game'
              ? Promise.reject(new Error('Not enough free space in /home/player/.local/share/Varkhold: Games/downloads: 2400000000 bytes needed, 512300000 bytes free'))
              : forward(cmd, args);
        });
        await page.click('[data-nav="library"]');
        await expect.poll(() => statusOf(page, season), SLOW).toBe(NOT_INSTALLED[language]);
        await page.click(`[data-season-action="${season}"]`);
        await expect.poll(() => statusOf(page, season), SLOW).toBe(expected[language]);
        await photograph(page, season, `free-space-${language}`);
      });
    });
  }
});
