// Game updates against a live devstack: an installed season with a published update is
// updated through the card and ends on the new build; an update cut off by killing the core in
// the middle of its transaction is refused at launch with the recovery text and finished by the
// next "Update"; the change-history dialog opens, lists, closes on Escape and gives focus back.

import { createHash } from 'node:crypto';
import { existsSync } from 'node:fs';
import { appendFile, mkdir, mkdtemp, readFile } from 'node:fs/promises';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import type { Page } from 'playwright-core';
import { beforeAll, describe, expect, it } from 'vitest';
import { BridgeProcess } from './support/bridge-process';
import { openLauncher, type LauncherPage } from './support/harness';
import { callFunction } from './support/live-stack';
import { useLiveSuite } from './support/live-suite';

const screenshots = process.env.VARKHOLD_SCREENSHOT_DIR;
const suite = useLiveSuite();

beforeAll(async () => {
  if (screenshots) await mkdir(screenshots, { recursive: true });
});

interface UpdateFile {
  path: string;
  sha256: string;
}
interface Manifest {
  revision: string;
  files: UpdateFile[];
  removedFiles?: UpdateFile[];
}

const backend = (name: string, body: unknown) => callFunction(suite.stack, name, body);

const installRoot = (bridge: BridgeProcess) => join(bridge.home, 'Games', 'Varkhold');
const seasonFolder = (bridge: BridgeProcess) => join(installRoot(bridge), 'Season 1');

/** Season 1 in its base build, downloaded and installed straight through the core. */
async function installSeasonOne(bridge: BridgeProcess): Promise<void> {
  const details = await backend('launcher-download', { season: 1, channel: 'stable', platform: 'linux' });
  const expectedSha256 = details.sha256 as string;
  await mkdir(bridge.appDataDir, { recursive: true });
  await bridge.invoke('download_game', { season: 1, url: details.download_url, expectedSha256 });
  await mkdir(installRoot(bridge), { recursive: true });
  await bridge.invoke('install_game', { installationRoot: installRoot(bridge), season: 1, expectedSha256 });
}

async function publishedManifest(): Promise<Manifest> {
  const answer = await backend('launcher-game-updates', { season: 1, platform: 'linux', channel: 'stable', supportSilentUpdates: true });
  return (answer.release as { manifest: Manifest }).manifest;
}

async function sha256(file: string): Promise<string> {
  return createHash('sha256').update(await readFile(file)).digest('hex');
}

/** The season folder holds exactly the published build: new files, removed files gone, the receipt, no journal. */
async function expectNewBuild(bridge: BridgeProcess): Promise<void> {
  const manifest = await publishedManifest();
  for (const file of manifest.files) expect(await sha256(join(seasonFolder(bridge), file.path))).toBe(file.sha256.toLowerCase());
  for (const file of manifest.removedFiles ?? []) expect(existsSync(join(seasonFolder(bridge), file.path))).toBe(false);
  const receipt = JSON.parse(await readFile(join(seasonFolder(bridge), '.vk-game-version.json'), 'utf8')) as { revision: string };
  expect(receipt.revision).toBe(manifest.revision);
  expect(existsSync(join(seasonFolder(bridge), '.vk-game-update', 'journal.json'))).toBe(false);
}

const mainButton = (page: Page) => page.textContent('[data-season-action="1"]');
const cardStatus = (page: Page) => page.textContent('[data-status-box="1"] .status-box-text');

async function openLibrary(bridge: BridgeProcess, language: 'en' | 'es' | 'de' = 'en'): Promise<LauncherPage> {
  const launcher = await openLauncher(suite.browser, {
    origin: suite.origin,
    stack: suite.stack,
    bridge,
    stores: { 'launcher-settings.json': { 'launcher-language': language } },
  });
  await launcher.page.click('[data-nav="library"]');
  return launcher;
}

/** Everything the card's button and update panel said while `run` ran. */
async function recordCardTexts(page: Page): Promise<() => Promise<string[]>> {
  await page.evaluate(() => {
    const seen = new Set<string>();
    (window as unknown as { __cardTexts: Set<string> }).__cardTexts = seen;
    const note = () => {
      const card = document.querySelector('.library-card[data-season="1"]');
      for (const element of card?.querySelectorAll('[data-season-action], .game-update-status') ?? []) seen.add(element.textContent ?? '');
    };
    new MutationObserver(note).observe(document.body, { subtree: true, childList: true, characterData: true });
  });
  return () => page.evaluate(() => [...(window as unknown as { __cardTexts: Set<string> }).__cardTexts]);
}

describe('game updates against a live devstack', () => {
  it('offers the published update, applies it with progress and ends on the new build', async () => {
    const bridge = await BridgeProcess.start(undefined, suite.stack.env);
    const percents: unknown[] = [];
    bridge.onEvent((name, payload) => {
      if (name === 'game-update-progress') percents.push((payload as { percent: unknown }).percent);
    });
    try {
      await installSeasonOne(bridge);
      const launcher = await openLibrary(bridge);
      const { page } = launcher;
      await expect.poll(() => mainButton(page), { timeout: 30_000 }).toBe('Update');
      expect(await page.isEnabled('[data-season-action="1"]')).toBe(true);

      const texts = await recordCardTexts(page);
      await page.click('[data-season-action="1"]');
      await expect.poll(() => mainButton(page), { timeout: 60_000 }).toBe('Play');
      expect(await cardStatus(page)).toBe('Ready to play.');
      expect(await page.isHidden('[data-game-update-slot="1"]')).toBe(true);
      expect(await texts()).toEqual(expect.arrayContaining(['Updating...', 'Updating game...']));
      expect(percents.at(-1)).toBe(100);
      await expectNewBuild(bridge);
      await launcher.close();
    } finally {
      await bridge.stop();
    }
  }, 180_000);

  it('refuses to launch an update cut off mid-transaction with the recovery text, and finishes it on the next Update', async () => {
    // The second start of the launcher finds the first one's folders.
    const root = await mkdtemp(join(tmpdir(), 'varkhold-e2e-'));
    let bridge = await BridgeProcess.start(root, suite.stack.env);
    try {
      await installSeasonOne(bridge);
      const first = await openLibrary(bridge);
      await expect.poll(() => mainButton(first.page), { timeout: 30_000 }).toBe('Update');

      // Once the core starts installing, walk it forward a little at a time and kill it as soon
      // as its journal is on disk: that is the middle of the transaction.
      const journal = join(seasonFolder(bridge), '.vk-game-update', 'journal.json');
      const killed = new Promise<boolean>((settle) => {
        const running = bridge;
        const stop = running.onEvent(async (name, payload) => {
          if (name !== 'game-update-progress' || (payload as { phase?: string }).phase !== 'installing') return;
          stop();
          running.signal('SIGSTOP');
          for (let step = 0; step < 2000; step += 1) {
            if (existsSync(journal)) {
              running.signal('SIGKILL');
              settle(true);
              return;
            }
            running.signal('SIGCONT');
            await new Promise((resume) => setTimeout(resume, 1));
            running.signal('SIGSTOP');
          }
          running.signal('SIGCONT');
          settle(false);
        });
      });
      await first.page.click('[data-season-action="1"]');
      expect(await killed).toBe(true);
      await bridge.exited;
      expect(existsSync(journal)).toBe(true);
      await expect.poll(() => mainButton(first.page), { timeout: 30_000 }).toBe('Retry update');
      await first.close();

      // The launcher starts again. With the update withdrawn meanwhile the card offers Play,
      // and the core refuses to start a half-updated season.
      await suite.stack.setGameUpdatePublished(1, false);
      bridge = await BridgeProcess.start(root, suite.stack.env);
      const second = await openLibrary(bridge);
      await expect.poll(() => mainButton(second.page), { timeout: 30_000 }).toBe('Play');
      await expect.poll(() => second.page.isEnabled('[data-season-action="1"]')).toBe(true);
      await second.page.click('[data-season-action="1"]');
      await expect
        .poll(() => cardStatus(second.page), { timeout: 30_000 })
        .toBe('Download and installation failed: A previous game update was interrupted. Select Update game to recover and finish it.');
      if (screenshots) await second.page.screenshot({ path: join(screenshots, 'game-update-recovery-en.png'), fullPage: true });

      // Published again: the next start offers the update, which recovers and finishes.
      await suite.stack.setGameUpdatePublished(1, true);
      await second.page.reload();
      await second.page.waitForSelector('.launcher-shell');
      await second.page.click('[data-nav="library"]');
      await expect.poll(() => mainButton(second.page), { timeout: 30_000 }).toBe('Update');
      await second.page.click('[data-season-action="1"]');
      await expect.poll(() => mainButton(second.page), { timeout: 60_000 }).toBe('Play');
      await expectNewBuild(bridge);
      await second.close();
    } finally {
      await suite.stack.setGameUpdatePublished(1, true);
      await bridge.stop();
    }
  }, 180_000);

  it('opens the change history, lists it, closes on Escape and gives focus back', async () => {
    const bridge = await BridgeProcess.start(undefined, suite.stack.env);
    try {
      for (const language of ['en', 'es', 'de'] as const) {
        const launcher = await openLibrary(bridge, language);
        const { page } = launcher;
        await page.focus('#change-history-button');
        await page.keyboard.press('Enter');
        const dialog = page.locator('[role="dialog"][aria-modal="true"]');
        await expect.poll(() => dialog.locator('li').count(), { timeout: 20_000 }).toBeGreaterThan(2);
        expect(await page.evaluate(() => document.body.classList.contains('change-history-open'))).toBe(true);
        expect(await page.getAttribute('#change-history-button', 'aria-expanded')).toBe('true');
        expect(await page.evaluate(() => document.activeElement?.classList.contains('dialog-close'))).toBe(true);
        if (language === 'en') {
          const first = await dialog.locator('li').first().textContent();
          expect(first?.replace(/\s+/g, ' ').trim()).toMatch(/^\d\d\/\d\d\/\d{4} · (Launcher [\w.-]+|Season [123]) \S/);
        }
        // Tab stays inside the dialog.
        await page.keyboard.press('Tab');
        expect(await page.evaluate(() => Boolean(document.activeElement?.closest('[role="dialog"]')))).toBe(true);
        if (screenshots) await page.screenshot({ path: join(screenshots, `change-history-${language}.png`) });

        await page.keyboard.press('Escape');
        expect(await dialog.count()).toBe(0);
        expect(await page.evaluate(() => document.activeElement?.id)).toBe('change-history-button');
        expect(await page.getAttribute('#change-history-button', 'aria-expanded')).toBe('false');
        expect(await page.evaluate(() => (window as unknown as { __cspViolations: string[] }).__cspViolations)).toEqual([]);
        await launcher.close();
      }
    } finally {
      await bridge.stop();
    }
  }, 120_000);

  // For a person to look at: the panel while updating and after a failure, in each language.
  it.runIf(Boolean(screenshots))('shows the update panel in every language', async () => {
    for (const language of ['en', 'es', 'de'] as const) {
      const bridge = await BridgeProcess.start(undefined, suite.stack.env);
      try {
        await installSeasonOne(bridge);
        const launcher = await openLibrary(bridge, language);
        const { page } = launcher;
        await expect.poll(() => page.isEnabled('[data-season-action="1"]'), { timeout: 30_000 }).toBe(true);
        const paused = new Promise<void>((settle) => {
          const stop = bridge.onEvent((name, payload) => {
            if (name === 'game-update-progress' && (payload as { phase?: string }).phase === 'installing') {
              bridge.signal('SIGSTOP');
              stop();
              settle();
            }
          });
        });
        await page.click('[data-season-action="1"]');
        await paused;
        await page.waitForSelector('.game-update-panel');
        await page.screenshot({ path: join(screenshots!, `game-update-updating-${language}.png`), fullPage: true });
        bridge.signal('SIGCONT');
        await expect.poll(() => page.isVisible('.game-update-panel'), { timeout: 60_000 }).toBe(false);

        // A changed game file no longer matches the build the update was made for.
        await appendFile(join(seasonFolder(bridge), 'Varkhold_Chap_10_S1.exe'), 'changed');
        await page.reload();
        await page.click('[data-nav="library"]');
        await page.waitForSelector('.game-update-panel.is-error', { timeout: 30_000 });
        await page.setViewportSize({ width: 800, height: 600 });
        await page.screenshot({ path: join(screenshots!, `game-update-error-${language}-800.png`), fullPage: true });
        await launcher.close();
      } finally {
        bridge.signal('SIGCONT');
        await bridge.stop();
      }
    }
  }, 300_000);
});
