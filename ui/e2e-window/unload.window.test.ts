// Closing the launcher window: the page hears it (its unload listeners run and what they ask of
// the host is done) before the program ends, and the program always ends.

import { readFile } from 'node:fs/promises';
import { afterEach, describe, expect, it } from 'vitest';
import { LauncherWindow } from './support/launcher-window';

const PROBE_STORE = 'unload-probe.json';

let launcher: LauncherWindow | null = null;

afterEach(async () => {
  await launcher?.quit();
  launcher = null;
});

/** Listeners that note, through the bridge, each unload event the page hears, numbered in order. */
async function listenForUnload(window: LauncherWindow, options: { hang?: boolean } = {}): Promise<void> {
  expect(await window.invoke('store.load', { path: PROBE_STORE, autoSave: true })).toEqual({ ok: null });
  await window.run(
    `const [path, hang] = arguments;
     const host = window.webkit.messageHandlers.varkhold;
     let heard = 0;
     for (const type of ['beforeunload', 'pagehide', 'unload']) {
       window.addEventListener(type, () => {
         heard += 1;
         host.postMessage({ cmd: 'store.set', args: { path, key: type, value: heard } });
         if (hang && type === 'pagehide') for (;;) {}
       });
     }`,
    PROBE_STORE,
    options.hang ?? false,
  );
}

/** The processes below the launcher (its web and network processes). */
async function helpers(pid: number): Promise<number[]> {
  const children = await readFile(`/proc/${pid}/task/${pid}/children`, 'utf8').catch(() => '');
  return children.trim().split(/\s+/).filter(Boolean).map(Number);
}

async function stillRunning(pids: number[]): Promise<number[]> {
  const running: number[] = [];
  for (const pid of pids) {
    const status = await readFile(`/proc/${pid}/status`, 'utf8').catch(() => '');
    if (status && !/^State:\s+Z/m.test(status)) running.push(pid);
  }
  return running;
}

const closeRoutes: Array<[string, (window: LauncherWindow) => Promise<unknown>]> = [
  ["the window's close button", (window) => window.closeLikeThePlayer()],
  ["the page's own window.close", (window) => window.invoke('window.close')],
  ['a WebDriver session closing its window', (window) => window.driver.close()],
];

describe('closing the window', () => {
  it.each(closeRoutes)('runs the page\'s unload listeners and their bridge commands before the program ends: %s', async (_, close) => {
    launcher = await LauncherWindow.start();
    await listenForUnload(launcher);
    await close(launcher).catch(() => undefined);
    expect(await launcher.waitForExit()).toBe(true);
    expect(await launcher.readStore(PROBE_STORE)).toEqual({ beforeunload: 1, pagehide: 2, unload: 3 });
  });

  it('answers an alert the page waits on, so its unload listeners still run', async () => {
    launcher = await LauncherWindow.start();
    await listenForUnload(launcher);
    await launcher.run("setTimeout(() => alert('Still there?'), 0);");
    await launcher.driver.wait(async () => (await launcher!.driver.switchTo().alert().then(() => true, () => false)), 10_000);
    await launcher.closeLikeThePlayer();
    expect(await launcher.waitForExit()).toBe(true);
    expect(await launcher.readStore(PROBE_STORE)).toEqual({ beforeunload: 1, pagehide: 2, unload: 3 });
  });

  it('ends the program, and its web processes, even when an unload listener never returns', async () => {
    launcher = await LauncherWindow.start();
    const below = await helpers(launcher.pid);
    expect(below.length).toBeGreaterThan(0);
    await listenForUnload(launcher, { hang: true });
    await launcher.closeLikeThePlayer();
    expect(await launcher.waitForExit()).toBe(true);
    expect(await launcher.readStore(PROBE_STORE)).toMatchObject({ beforeunload: 1, pagehide: 2 });
    await expect.poll(() => stillRunning(below), { timeout: 20_000, interval: 200 }).toEqual([]);
  });
});
