// The launcher's own update against a live devstack that offers a newer release: a manual
// check, the download with progress and the installation (the stack's installer stand-in
// records its start and the bridge ends), a bad signature and the retry, automatic updates
// waiting for a game, and a ready update discarded when the window goes.
//
// The bridge reaches the stack's release host through a gate in this file, so a test can hold
// a request (the check or the installer download) until the page is where the test wants it.

import { copyFile, mkdir, mkdtemp, readFile, rm, writeFile } from 'node:fs/promises';
import { createServer, connect, type Server, type Socket } from 'node:net';
import { tmpdir } from 'node:os';
import { dirname, join, resolve } from 'node:path';
import type { Browser, Page } from 'playwright-core';
import { afterAll, beforeAll, describe, expect, it } from 'vitest';
import { bridgeCommand, BridgeProcess, type BridgeAnswer } from './support/bridge-process';
import { launchBrowser, openLauncher, readStoreFile, serveDist, type LauncherPage } from './support/harness';
import { startLiveStack, type LiveStack } from './support/live-stack';

/** Holds new connections to the release host while closed; counts every connection. */
class ReleaseGate {
  connections = 0;
  #passFirst = Infinity;
  #waiting: Array<() => void> = [];
  #sockets = new Set<Socket>();

  private constructor(
    private readonly server: Server,
    readonly port: number,
  ) {}

  static async start(targetPort: number): Promise<ReleaseGate> {
    let gate: ReleaseGate | null = null;
    const server = createServer((socket) => gate!.accept(socket, targetPort));
    await new Promise<void>((ready) => server.listen(0, '127.0.0.1', ready));
    gate = new ReleaseGate(server, (server.address() as { port: number }).port);
    return gate;
  }

  /** From now on only the next `passing` connections go through at once; later ones wait. */
  hold(passing = 0): void {
    this.#passFirst = this.connections + passing;
  }

  release(): void {
    this.#passFirst = Infinity;
    for (const go of this.#waiting.splice(0)) go();
  }

  private accept(socket: Socket, targetPort: number): void {
    this.connections += 1;
    this.#sockets.add(socket);
    socket.on('close', () => this.#sockets.delete(socket));
    socket.on('error', () => socket.destroy());
    const go = () => {
      const upstream = connect(targetPort, '127.0.0.1');
      this.#sockets.add(upstream);
      upstream.on('close', () => this.#sockets.delete(upstream));
      upstream.on('error', () => socket.destroy());
      socket.pipe(upstream).pipe(socket);
    };
    if (this.connections > this.#passFirst) this.#waiting.push(go);
    else go();
  }

  async close(): Promise<void> {
    for (const socket of this.#sockets) socket.destroy();
    await new Promise((done) => this.server.close(done));
  }
}

/** The release-signing keys the bridge under test was built with (its repository's devstack keys). */
function releaseKeysFolder(): string {
  return process.env.VARKHOLD_RELEASE_KEYS ?? resolve(dirname(bridgeCommand()), '..', '..', '..', 'var', 'devstack', 'keys');
}

const AVAILABLE = 'Launcher version 1.1.0 is available.';
const READY = 'Launcher update ready. Install it when you are ready to restart.';

let browser: Browser;
let stack: LiveStack;
let stateDir: string;
let gate: ReleaseGate;
let server: Awaited<ReturnType<typeof serveDist>>;

beforeAll(async () => {
  // The stack signs its release with the keys the bridge trusts.
  stateDir = await mkdtemp(join(tmpdir(), 'devstack-updates-'));
  await mkdir(join(stateDir, 'keys'), { recursive: true, mode: 0o700 });
  for (const name of ['minisign.pub', 'minisign.key']) await copyFile(join(releaseKeysFolder(), name), join(stateDir, 'keys', name));
  [stack, browser] = await Promise.all([startLiveStack({ stateDir }), launchBrowser()]);
  [gate, server] = await Promise.all([ReleaseGate.start(stack.ports.releases), serveDist(stack)]);
}, 120_000);

afterAll(async () => {
  await browser?.close();
  await server?.close();
  await gate?.close();
  await stack?.close();
  await rm(stateDir, { recursive: true, force: true });
});

interface Launcher extends LauncherPage {
  /** Every command the page sent, with its answer once it came. */
  calls: Array<{ cmd: string; answer?: BridgeAnswer }>;
  progress: Array<Record<string, unknown>>;
}

async function withLauncher(stores: Record<string, Record<string, unknown>>, run: (launcher: Launcher) => Promise<void>): Promise<void> {
  const connectTo = [
    `storage.varkhold.localhost:443:127.0.0.1:${stack.ports.storage}`,
    `releases.varkhold.localhost:443:127.0.0.1:${gate.port}`,
  ].join(',');
  const bridge = await BridgeProcess.start(undefined, { ...stack.env, VARKHOLD_DEV_CONNECT_TO: connectTo });
  const calls: Launcher['calls'] = [];
  const call = bridge.call.bind(bridge);
  bridge.call = async (cmd, args) => {
    const entry: Launcher['calls'][number] = { cmd };
    calls.push(entry);
    entry.answer = await call(cmd, args);
    return entry.answer;
  };
  const progress: Launcher['progress'] = [];
  const stopProgress = bridge.onEvent((name, payload) => {
    if (name === 'launcher-update-progress') progress.push(payload as Record<string, unknown>);
  });
  const launcher = await openLauncher(browser, { origin: server.origin, stack, bridge, stores });
  try {
    await run({ ...launcher, calls, progress });
    if (!launcher.page.isClosed()) {
      expect(await launcher.page.evaluate(() => (window as unknown as { __cspViolations: string[] }).__cspViolations)).toEqual([]);
    }
  } finally {
    gate.release();
    stopProgress();
    await launcher.close().catch(() => undefined);
    await bridge.stop();
  }
}

const status = (page: Page) => page.textContent('#launcher-update-status');
const notice = (page: Page) => page.evaluate(() => {
  const bar = document.querySelector<HTMLElement>('.update-notice');
  return bar && !bar.hidden ? bar.querySelector('.update-notice-text')?.textContent ?? '' : null;
});
const commands = (launcher: Launcher, cmd: string) => launcher.calls.filter((entry) => entry.cmd === cmd);

async function installerRuns(): Promise<string[]> {
  try {
    return (await readFile(join(stateDir, 'installer-runs.log'), 'utf8')).split('\n').filter(Boolean);
  } catch {
    return [];
  }
}

/** The launcher ended: its pending install never answers with success, and it takes no more commands. */
async function expectInstalledAndEnded(launcher: Launcher, runsBefore: number): Promise<void> {
  await expect.poll(installerRuns, { timeout: 30_000 }).toHaveLength(runsBefore + 1);
  expect((await installerRuns()).at(-1)).toMatch(/--install-mode passive$/);
  await expect.poll(() => commands(launcher, 'install_launcher_update')[0]?.answer, { timeout: 15_000 }).toBeDefined();
  expect(commands(launcher, 'install_launcher_update')[0]?.answer).toEqual({ error: expect.stringMatching(/^varkhold-bridge exited/) });
}

describe('launcher updates against a live devstack', () => {
  it('checks, downloads with progress, and installs, which starts the installer and ends the launcher', async () => {
    const runsBefore = (await installerRuns()).length;
    await withLauncher({}, async (launcher) => {
      const { page } = launcher;
      await page.click('[data-nav="settings"]');
      await expect.poll(() => status(page)).toBe(AVAILABLE);
      await page.click('#check-updates-button');
      await expect.poll(() => commands(launcher, 'check_launcher_update').length).toBe(2);
      await expect.poll(() => status(page)).toBe(AVAILABLE);
      expect(await page.textContent('#apply-update-button')).toBe('Update launcher');

      // Hold the installer so the download can be seen under way.
      gate.hold();
      await page.click('#apply-update-button');
      await expect.poll(() => status(page)).toBe('Downloading the launcher update...');
      expect(await notice(page)).toBe('Downloading a launcher update. Keep the launcher open; games and downloads will be available afterwards.');
      expect(await page.isVisible('.launcher-update-progress')).toBe(true);
      expect(await page.isDisabled('#check-updates-button')).toBe(true);
      // Online play waits for the launcher update.
      await page.click('[data-nav="library"]');
      expect(await page.isDisabled('[data-play-online="1"]')).toBe(true);
      gate.release();

      await expectInstalledAndEnded(launcher, runsBefore);
      expect(launcher.progress[0]).toMatchObject({ phase: 'downloading', downloaded_bytes: 0, percent: null });
      expect(launcher.progress.at(-1)).toMatchObject({ phase: 'downloading', percent: 100 });
    });
  });

  it('ends a download with a bad signature in the failure text, and a retry fetches again', async () => {
    const index = JSON.parse(await readFile(join(stateDir, 'content', 'index.json'), 'utf8')) as { launcher: { installer: string } };
    const installer = join(stateDir, 'content', 'releases', index.launcher.installer);
    const original = await readFile(installer);
    const runsBefore = (await installerRuns()).length;
    await writeFile(installer, Buffer.concat([original, Buffer.from('# changed after signing\n')]));
    try {
      await withLauncher({}, async (launcher) => {
        const { page } = launcher;
        await page.click('[data-nav="settings"]');
        await expect.poll(() => status(page)).toBe(AVAILABLE);
        await page.click('#apply-update-button');
        await expect.poll(() => status(page)).toBe('Could not download the launcher update. Please try again.');
        expect(await page.$eval('#launcher-update-status', (line) => line.classList.contains('is-error'))).toBe(true);
        expect(await page.textContent('#apply-update-button')).toBe('Update launcher');
        expect(commands(launcher, 'install_launcher_update')).toHaveLength(0);
        expect(await installerRuns()).toHaveLength(runsBefore);

        await writeFile(installer, original);
        const connections = gate.connections;
        await page.click('#apply-update-button');
        await expectInstalledAndEnded(launcher, runsBefore);
        expect(gate.connections).toBeGreaterThan(connections);
        expect(commands(launcher, 'download_launcher_update')).toHaveLength(2);
        expect(launcher.progress.filter((event) => event.downloaded_bytes === 0)).toHaveLength(2);
      });
    } finally {
      await writeFile(installer, original);
    }
  });

  it('waits with automatic updates while a game runs, and proceeds when it ends', async () => {
    const runsBefore = (await installerRuns()).length;
    const connections = gate.connections;
    gate.hold(); // the start-up check waits until the game is open
    await withLauncher({ 'launcher-settings.json': { 'automatic-updates-enabled': true } }, async (launcher) => {
      const { page } = launcher;
      await expect.poll(() => gate.connections - connections).toBe(1);
      await page.click('[data-nav="library"]');
      await page.click('[data-play-online="1"]');
      await page.waitForSelector('[data-online-back]');
      gate.release();
      await expect.poll(() => commands(launcher, 'check_launcher_update')[0]?.answer).toEqual({ ok: { available: true, version: '1.1.0', notes: expect.any(String) } });
      // Found while the game runs: nothing is downloaded.
      await page.waitForTimeout(1500);
      expect(commands(launcher, 'download_launcher_update')).toHaveLength(0);
      expect(gate.connections - connections).toBe(1);

      await page.click('[data-online-back]');
      await expectInstalledAndEnded(launcher, runsBefore);
      expect(commands(launcher, 'download_launcher_update')).toHaveLength(1);
    });
  });

  it('installs nothing after automatic updates are switched off mid-download, and discards the ready update when the window goes', async () => {
    const runsBefore = (await installerRuns()).length;
    gate.hold(1); // the check goes through, the installer download waits
    await withLauncher({ 'launcher-settings.json': { 'automatic-updates-enabled': true } }, async (launcher) => {
      const { page, bridge } = launcher;
      await page.click('[data-nav="settings"]');
      await expect.poll(() => status(page)).toBe('Downloading the launcher update...');
      await expect.poll(() => page.isEnabled('#automatic-updates')).toBe(true);
      await page.uncheck('#automatic-updates');
      await expect.poll(() => readStoreFile(bridge, 'launcher-settings.json')).toEqual({ 'automatic-updates-enabled': false });
      gate.release();
      await expect.poll(() => status(page)).toBe(READY);
      expect(await notice(page)).toBe('Launcher update ready. Open Settings to install.');
      expect(await page.textContent('#apply-update-button')).toBe('Install update and restart');
      await page.waitForTimeout(1000);
      expect(commands(launcher, 'install_launcher_update')).toHaveLength(0);

      // The window goes: the page unloads.
      await page.close({ runBeforeUnload: true });
      await expect.poll(() => commands(launcher, 'discard_launcher_update').length).toBe(1);
      await expect(bridge.invoke('install_launcher_update')).rejects.toThrow('UPDATER_NOT_DOWNLOADED');
      expect(await installerRuns()).toHaveLength(runsBefore);
    });
  });
});
