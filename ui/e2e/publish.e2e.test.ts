// What the studio publishes, as the launcher takes it: the live devstack publishes the demo
// game's first and second build of each season through varkhold-publish (a season archive and a
// game update). The core downloads and installs the archive, which must give the first build
// byte for byte, then applies the update, which must give the second build byte for byte while
// the player's saved games stay as the player left them.

import { createHash } from 'node:crypto';
import { existsSync, readdirSync, readFileSync, statSync } from 'node:fs';
import { mkdir, writeFile } from 'node:fs/promises';
import { join, relative } from 'node:path';
import { afterAll, beforeAll, describe, expect, it } from 'vitest';
import { BridgeProcess } from './support/bridge-process';
import { callFunction, startLiveStack, type LiveStack } from './support/live-stack';

const SEASON_FOLDERS = { 1: 'Season 1', 2: 'Season 2', 3: 'Season 3' } as const;
/** What the launcher itself keeps in a season folder, and the player's saved games. */
const NOT_PUBLISHED = /^(\.vk-game-version\.json|\.vk-game-update(\/|$)|game\/saves(\/|$))/;

let stack: LiveStack;
beforeAll(async () => {
  stack = await startLiveStack({ demoGame: true });
}, 120_000);
afterAll(async () => {
  await stack?.close();
});

/** Every file below a folder: its relative path, SHA-256 and whether it is executable. */
function snapshot(root: string): Map<string, string> {
  const files = new Map<string, string>();
  const walk = (dir: string) => {
    for (const item of readdirSync(dir, { withFileTypes: true })) {
      const full = join(dir, item.name);
      const path = relative(root, full);
      if (NOT_PUBLISHED.test(path)) continue;
      if (item.isDirectory()) {
        files.set(`${path}/`, 'folder');
        walk(full);
      } else {
        const executable = (statSync(full).mode & 0o100) !== 0;
        files.set(path, `${createHash('sha256').update(readFileSync(full)).digest('hex')} ${executable ? 'x' : '-'}`);
      }
    }
  };
  walk(root);
  return files;
}

const published = (season: number, build: 'base' | 'updated') => join(stack.stateDir, 'content', 'builds', `season-${season}`, build);

describe('published content through the launcher core', () => {
  for (const season of [1, 2, 3] as const) {
    it(`season ${season}: the archive installs as build 1, the update turns it into build 2, saves untouched`, async () => {
      const bridge = await BridgeProcess.start(undefined, stack.env);
      try {
        const root = join(bridge.home, 'Games', 'Varkhold');
        const folder = join(root, SEASON_FOLDERS[season]);
        const details = await callFunction(stack, 'launcher-download', { season, channel: 'stable', platform: 'linux' });
        const expectedSha256 = details.sha256 as string;
        await mkdir(bridge.appDataDir, { recursive: true });
        await bridge.invoke('download_game', { season, url: details.download_url, expectedSha256 });
        await mkdir(root, { recursive: true });
        await bridge.invoke('install_game', { installationRoot: root, season, expectedSha256 });
        expect(snapshot(folder)).toEqual(snapshot(published(season, 'base')));

        // The player has played: one save changed, one new.
        await writeFile(join(folder, 'game/saves/1-1-LT1.save'), 'the player progressed');
        await writeFile(join(folder, 'game/saves/2-1-LT1.save'), 'a second save');

        const update = await callFunction(stack, 'launcher-game-updates', { season, platform: 'linux', channel: 'stable', supportSilentUpdates: true });
        const manifest = (update.release as { manifest: { revision: string } }).manifest;
        const outcome = (await bridge.invoke('apply_game_update', { installationRoot: root, season, manifest })) as { revision: string };
        expect(outcome.revision).toBe(manifest.revision);

        expect(snapshot(folder)).toEqual(snapshot(published(season, 'updated')));
        expect(readFileSync(join(folder, 'game/saves/1-1-LT1.save'), 'utf8')).toBe('the player progressed');
        expect(readFileSync(join(folder, 'game/saves/2-1-LT1.save'), 'utf8')).toBe('a second save');
        expect(existsSync(join(folder, '.vk-game-update', 'journal.json'))).toBe(false);
      } finally {
        await bridge.stop();
      }
    }, 180_000);
  }
});
