// A season download that survives a pause, a restart of the launcher and a broken connection:
// "Pause" beside the cancel button, "Resume download" with how much is kept after the core was
// killed and started again, and "Reconnecting..." while a dropped connection is picked up.

import { randomBytes } from 'node:crypto';
import { mkdtemp, rm, writeFile } from 'node:fs/promises';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import type { Page } from 'playwright-core';
import { afterAll, describe, expect, it } from 'vitest';
import { BridgeProcess } from './support/bridge-process';
import { callFunction } from './support/live-stack';
import { useLiveSuite } from './support/live-suite';

const SLOW = { timeout: 30_000 };
const SEASON = 2;

let scratch: string;

const suite = useLiveSuite({
  // A game that does not compress makes an archive of several megabytes: slowed down, its
  // download lasts long enough to pause it half-way.
  stack: async () => {
    scratch = await mkdtemp(join(tmpdir(), 'varkhold-resume-'));
    const game = join(scratch, 'large-game');
    await writeFile(game, randomBytes(6 * 1024 * 1024), { mode: 0o755 });
    return { gameBinary: game };
  },
  checks: { consoleErrors: true },
});

afterAll(async () => {
  if (scratch) await rm(scratch, { recursive: true, force: true });
});

const statusOf = (page: Page) => page.textContent(`[data-status-box="${SEASON}"] .status-box-text`);
const buttonOf = (page: Page) => page.textContent(`[data-season-action="${SEASON}"]`);

describe('a paused season download', () => {
  it('resumes after a restart of the launcher, and reconnects when its connection drops', async () => {
    const details = await callFunction(suite.stack, 'launcher-download', { season: SEASON, channel: 'stable', platform: 'linux' });
    const size = details.file_size_bytes as number;
    const root = await mkdtemp(join(tmpdir(), 'varkhold-resume-bridge-'));
    // A visible pause before each reconnection, so the page can be seen saying so.
    const env = { ...suite.stack.env, VARKHOLD_DEV_RECONNECT_WAIT_MS: '3000' };
    const first = await BridgeProcess.start(root, env);
    let kept = 0;
    try {
      await suite.stack.throttleStorage(Math.ceil(size / 12));
      await suite.withLauncher({ bridge: first }, async ({ page }) => {
        await page.click('[data-nav="library"]');
        await expect.poll(() => statusOf(page), SLOW).toBe('Not installed.');
        await page.click(`[data-season-action="${SEASON}"]`);
        const pause = page.locator(`[data-pause-download="${SEASON}"]`);
        await pause.waitFor({ state: 'visible', timeout: 30_000 });
        expect(await pause.textContent()).toBe('Pause');
        await expect.poll(() => page.textContent(`[data-status-box="${SEASON}"] .progress-percent`), SLOW).toMatch(/^([2-9]\d)[.,]\d%$/);
        await pause.click();
        await expect.poll(() => buttonOf(page), SLOW).toBe('Resume download');
        const status = (await statusOf(page)) ?? '';
        expect(status).toMatch(/^\d+% downloaded$/);
        kept = Number.parseInt(status, 10);
        expect(kept).toBeGreaterThan(0);
      });
    } finally {
      await suite.stack.throttleStorage(0);
      // The launcher ends without a word: its kept bytes must be found again.
      first.signal('SIGKILL');
      await first.exited;
    }

    const second = await BridgeProcess.start(root, env);
    try {
      await suite.withLauncher({ bridge: second }, async ({ page }) => {
        await page.click('[data-nav="library"]');
        await expect.poll(() => statusOf(page), SLOW).toBe(`${kept}% downloaded`);
        expect(await buttonOf(page)).toBe('Resume download');

        // The resumed transfer loses its connection once on the way.
        await suite.stack.storageFaults({ dropAfterBytes: Math.floor(size / 10), drops: 1 });
        await page.click(`[data-season-action="${SEASON}"]`);
        await expect.poll(() => statusOf(page), SLOW).toBe('Reconnecting...');
        await expect.poll(() => statusOf(page), { timeout: 60_000 }).toBe('Ready to play.');
        expect(await buttonOf(page)).toBe('Play');
      });
    } finally {
      await suite.stack.clearStorageFaults();
      await second.stop();
    }
  }, 180_000);
});
