// The library in the real window (WebKitGTK under Xvfb) against its own live devstack: a guest
// downloads, installs and plays Season 1, and the demo game starts on the same display.

import { readFile, writeFile } from 'node:fs/promises';
import { join } from 'node:path';
import { beforeAll, describe, expect, it } from 'vitest';
import type { LauncherWindow } from './support/launcher-window';
import { useWindowSuite } from './support/window-suite';

const suite = useWindowSuite({ demoGame: true });

beforeAll(async () => {
  // The card should offer "Play" after the installation, not an update.
  await suite.stack.setGameUpdatePublished(1, false);
});

const status = (window: LauncherWindow, season: number) => window.text(`[data-status-box="${season}"] .status-box-text`);

async function statusBecomes(window: LauncherWindow, season: number, text: string, timeoutMs = 15_000): Promise<void> {
  await window.waitFor(async () => (await status(window, season)) === text, `"${text}" on season ${season}`, timeoutMs);
}

describe('the library in the launcher window', () => {
  it('lets a guest download, install and play Season 1', async () => {
    const launcher = await suite.open({ env: { VARKHOLD_DEV_GAME_START_LIMIT_MS: '20000' } });
    await launcher.goTo('library');
    await statusBecomes(launcher, 1, 'Not installed.');
    expect(await launcher.text('[data-season-action="1"]')).toBe('Download');

    await launcher.click('[data-season-action="1"]');
    await statusBecomes(launcher, 1, 'Ready to play.', 90_000);
    expect(await launcher.text('[data-season-action="1"]')).toBe('Play');

    const seasonFolder = join(launcher.folders.home, 'Games', 'Varkhold', 'Season 1');
    await writeFile(join(seasonFolder, 'demo-game.conf'), 'behaviour=window\nlifetime_ms=3000\nreport=launch-report.txt\n');
    await launcher.click('[data-season-action="1"]');
    await launcher.waitFor(
      () => readFile(join(seasonFolder, 'launch-report.txt'), 'utf8').then((text) => text.includes('VK_LAUNCHER_MODE=1'), () => false),
      'the game to start',
      30_000,
    );
    await statusBecomes(launcher, 1, 'Ready to play.', 30_000);
    expect(await launcher.policyViolations()).toEqual([]);
  });
});
